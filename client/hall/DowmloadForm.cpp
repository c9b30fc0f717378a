// DowmloadForm, not DownloadForm: the unit keeps the name the program's module list gives it,
// misspelling and all; this line lets a search for either spelling find it.
#include "DowmloadForm.h"

#include "CommonServices.h"
#include "ResModule.h"
#include "UpdateSignature.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

// Returns the percent done, clamped to 0..100, and 0 when either size is zero or negative. From a
// total of 1000 bytes on, both values are first divided by 1000 so that received * 100 stays small
// on large files: 250000 of 1000000 gives 250 * 100 / 1000 = 25.
int DownloadGauge(qint64 received, qint64 total)
{
    if (total <= 0 || received <= 0)
        return 0;
    qint64 v = total >= 1000 ? (received / 1000) * 100 / (total / 1000) : received * 100 / total;
    return int(qBound<qint64>(qint64(0), v, qint64(100)));
}

// The public key that checks downloaded update programs lies in the program folder.
QString TfrmDownload::PublicKeyFile() { return ProgramDir() + QStringLiteral("update.pub"); }

TfrmDownload::TfrmDownload(QWidget *parent, const QString &componentFolder)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , m_loader(componentFolder)
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("软件更新"));

    imgDownLoad = new QLabel(this);
    imgDownLoad->setObjectName(QStringLiteral("imgDownLoad"));
    imgDownLoad->setAlignment(Qt::AlignCenter);
    QByteArray gif;
    // The animation is optional: with no resource module, no GIF or an invalid movie, the label
    // stays empty.
    if (gResModule && gResModule->resDll()->loadGif(gif, QStringLiteral("gifDownLoad"), QStringLiteral("GIF"))) {
        m_movie = TResDLL::createMovie(gif, this);
        if (m_movie && m_movie->isValid()) {
            imgDownLoad->setMovie(m_movie);
            m_movie->start();
        }
    }

    auto header = [this](const QString &t) {
        auto *l = new QLabel(t, this);
        l->setProperty("skin", QStringLiteral("ColumnHeader"));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    lblSize = new QLabel(QStringLiteral("0"), this);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setTextVisible(false);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblSpeed = new QLabel(QStringLiteral("0"), this);
    lblSpeed->setObjectName(QStringLiteral("lblSpeed"));
    btn1 = new QPushButton(QStringLiteral("取消更新"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2 = new QPushButton(QStringLiteral("全部取消"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    // Both buttons go through close, so closeEvent's confirmation and stopping apply to them just
    // as to the title bar's close.
    connect(btn1, &QPushButton::clicked, this, &QWidget::close);
    connect(btn2, &QPushButton::clicked, this, &QWidget::close);

    auto *table = new QGridLayout;
    table->setHorizontalSpacing(8);
    table->addWidget(header(QStringLiteral("任务名")), 0, 0);
    table->addWidget(header(QStringLiteral("大小(KB)")), 0, 1);
    table->addWidget(header(QStringLiteral("进度")), 0, 2);
    table->addWidget(header(QStringLiteral("速度(KB/S)")), 0, 3);
    auto *task = new QLabel(QStringLiteral("聊天室"), this);
    task->setAlignment(Qt::AlignCenter);
    table->addWidget(task, 1, 0);
    lblSize->setAlignment(Qt::AlignCenter);
    table->addWidget(lblSize, 1, 1);
    auto *progress = new QVBoxLayout;
    progress->setSpacing(2);
    progress->addWidget(Gauge);
    progress->addWidget(lblProgress, 0, Qt::AlignHCenter);
    table->addLayout(progress, 1, 2);
    lblSpeed->setAlignment(Qt::AlignCenter);
    table->addWidget(lblSpeed, 1, 3);
    table->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 12);
    root->addWidget(imgDownLoad);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 6, 14, 0);
    body->setSpacing(10);
    body->addLayout(table);
    body->addLayout(buttons);
    root->addLayout(body);
    setFixedWidth(420);

    tmr.setInterval(1000);
    connect(&tmr, &QTimer::timeout, this, &TfrmDownload::tmrTimer);

    // The default runner gives the owner execute permission, then starts the program detached in
    // the given folder and returns false if it could not start. It is a member, so another runner
    // can replace it.
    RunProgram = [](const QString &program, const QString &folder) {
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return QProcess::startDetached(program, {}, folder);
    };

    // Without the download service the window still opens, and startRequest reports an error at
    // the first showing.
    if (m_loader.CreateInstance())
        m_window = m_loader.Service()->RegisterWindow(this);
    else
        WriteLog(QStringLiteral("download service: ") + m_loader.ErrorString());
}

TfrmDownload::~TfrmDownload() = default;

// Formats a packed version with one byte per part, highest byte first: 0x01020304 reads 1.2.3.4.
QString PackagedUpdateText(quint32 offered)
{
    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(QString::number(offered >> 24), QString::number((offered >> 16) & 0xFF),
                                     QString::number((offered >> 8) & 0xFF), QString::number(offered & 0xFF));
    return QStringLiteral("已有新版本 %1，登录需要新版本。\n本程序由系统的软件包安装，请用系统的软件包管理器更新"
                          "（例如 apt update && apt upgrade）。")
        .arg(version);
}

void TfrmDownload::startRequest(const QString &fileName, const QString &source, uint32_t &handle)
{
    // handle is reset first, so on every failure path the caller's handle is 0 and customEvent
    // ignores any event for it.
    handle = 0;
    IDownLoadService *svc = m_loader.Service();
    if (!svc) {
        reportError();
        return;
    }
    TDownloadRequest req;
    // Zeroing the whole request leaves every text field terminated, because each copy below is
    // checked to be strictly shorter than its field.
    std::memset(&req, 0, sizeof req);
    req.Window = m_window;
    // The file name and folder use the local 8-bit encoding; the source address uses UTF-8.
    const QByteArray name = fileName.toLocal8Bit();
    const QByteArray folder = ProgramDir().toLocal8Bit();
    const QByteArray src = source.toUtf8();
    if (name.size() >= int(sizeof req.FileName) || folder.size() >= int(sizeof req.Folder)
        || src.size() >= int(sizeof req.Source)) {
        reportError(); // a field that does not fit would name another file or address
        return;
    }
    std::memcpy(req.FileName, name.constData(), size_t(name.size()));
    std::memcpy(req.Folder, folder.constData(), size_t(folder.size()));
    std::memcpy(req.Source, src.constData(), size_t(src.size()));
    handle = svc->StartDownload(req);
}

void TfrmDownload::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Further show events do nothing while a download is requested; m_requested is cleared only by
    // closing or by a successful finish.
    if (m_requested)
        return;
    // The window is kept for the run: every showing that finds no download under way starts afresh.
    m_requested = true;
    m_complete = false;
    m_total = m_received = m_speedBase = 0;
    m_sigHandle = 0;
    Gauge->setValue(0);
    lblProgress->clear();
    lblSize->setText(QStringLiteral("0"));
    lblSpeed->setText(QStringLiteral("0"));
    // The signature is fetched later under the same file name and address with .sig appended.
    startRequest(UpdateFileName(), GetWebUrl(12), m_handle);
}

void TfrmDownload::tmrTimer()
{
    // The timer runs every second, so the bytes since the last tick divided by 1000 give KB per
    // second: 300000 then 450000 shows 150.
    lblSpeed->setText(QString::number((m_received - m_speedBase) / 1000));
    m_speedBase = m_received;
}

void TfrmDownload::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type < WM_DOWNLOAD_PROGRESS || type > WM_DOWNLOAD_END) {
        QDialog::customEvent(event);
        return;
    }
    auto *e = static_cast<TDownloadEvent *>(event);
    // The signature download is matched first: its progress events are ignored and a zero END
    // value reports an error. The non-zero test keeps events carrying handle 0 from being taken as
    // the signature's.
    if (e->Handle() == m_sigHandle && m_sigHandle != 0) {
        if (e->Message() == WM_DOWNLOAD_COMPLETE)
            signatureDownloaded();
        else if (e->Message() == WM_DOWNLOAD_END && e->Value() == 0)
            reportError();
        return;
    }
    // Events for any other handle, such as an earlier download that was stopped, are dropped.
    if (e->Handle() != m_handle)
        return;
    switch (e->Message()) {
    case WM_DOWNLOAD_START:
        // START carries the total size; the speed timer starts and the speed label is refreshed at
        // once.
        m_total = e->Value();
        lblSize->setText(QString::number(m_total / 1000));
        m_speedBase = 0;
        tmr.start();
        tmrTimer();
        break;
    case WM_DOWNLOAD_PROGRESS:
        m_received = e->Value();
        Gauge->setValue(DownloadGauge(m_received, m_total));
        lblProgress->setText(QString::number(Gauge->value()) + QStringLiteral("% 正在下载"));
        break;
    case WM_DOWNLOAD_COMPLETE:
        mainDownloaded();
        break;
    case WM_DOWNLOAD_END:
        // A zero value on END is treated as failure.
        if (e->Value() == 0)
            reportError();
        break;
    }
}

void TfrmDownload::mainDownloaded()
{
    // The speed timer stops before the signature is fetched, so the speed label keeps its last
    // value.
    tmr.stop();
    // The program runs only once its signature has been checked: fetch the signature next to it.
    startRequest(UpdateFileName() + QStringLiteral(".sig"), GetWebUrl(12) + QStringLiteral(".sig"), m_sigHandle);
}

bool TfrmDownload::OfferAccepted(quint32 own, quint32 offered, const QByteArray &program, const QByteArray &signature,
                                 const QByteArray &publicKeyPem)
{
    // The offer must be strictly newer than the running version, and only then is the signature
    // checked against the offered version.
    return offered > own && updatesig::VerifyOffer(offered, program, signature, publicKeyPem);
}

void TfrmDownload::signatureDownloaded()
{
    const QString program = ProgramDir() + UpdateFileName();
    const QString sigFile = program + QStringLiteral(".sig");
    QFile p(program), s(sigFile), k(PublicKeyFile());
    // Failing to open any of the three files counts as invalid, the same as a bad signature.
    const bool read = p.open(QIODevice::ReadOnly) && s.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly);
    const bool valid = read && OfferAccepted(m_ownVersion, m_offeredVersion, p.readAll(), s.readAll(), k.readAll());
    p.close();
    s.close();
    // The signature file is removed whatever the outcome.
    QFile::remove(sigFile);
    if (!valid) {
        QFile::remove(program); // never leave an unverified program where it could be started
        WriteLog(QStringLiteral("update program refused: not signed for the offered version, or not newer"));
        reportError();
        return;
    }
    m_complete = true;
    tmr.stop();
    // A verified program that fails to start is still an error, and m_complete goes back to false
    // so that closing asks for confirmation again.
    if (!RunProgram || !RunProgram(program, ProgramDir())) {
        m_complete = false;
        reportError();
        return;
    }
    // Clearing m_requested lets a later showing start a new download.
    m_requested = false;
    done(QDialog::Accepted);
}

void TfrmDownload::reportError()
{
    tmr.stop();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("下载错误，请稍后再试！"),
                    QMessageBox::Ok, this);
    box.exec();
}

void TfrmDownload::closeEvent(QCloseEvent *event)
{
    // Until the update has been verified and started, closing asks first; No, the default, keeps
    // the window open and the transfer going.
    if (!m_complete) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("正在下载更新程序，您确定要退出？"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    // Both transfers are stopped by handle; a handle of 0 means that transfer was never started.
    if (IDownLoadService *svc = m_loader.Service()) {
        if (m_handle)
            svc->StopDownload(m_handle);
        if (m_sigHandle)
            svc->StopDownload(m_sigHandle);
    }
    tmr.stop();
    m_requested = false;
    QDialog::closeEvent(event);
}
