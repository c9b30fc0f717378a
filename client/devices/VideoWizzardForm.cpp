/*
 * Builds the camera dialog: a combo of m_cameras, plus a "禁用" entry when there is at least one
 * real camera, above a 320 x 240 preview and the buttons. Showing the dialog starts the preview of
 * the chosen entry through restartPreview, hiding it stops the preview, and picking another entry
 * while visible restarts it. "确定" writes the combo's index into two settings files and closes.
 * "画质调节" builds a new slider window from the adjustments the running preview reports, and each
 * slider sends its value back to the preview by name.
 */
#include "VideoWizzardForm.h"
#include "UserData.h"

#include "CameraPreview.h"
#include "CommonServices.h"
#include "IniFile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

TfrmVideoWizzard::TfrmVideoWizzard(QWidget *parent, QList<CameraDevice> list)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_cameras(std::move(list))
{
    setObjectName(QStringLiteral("frmVideoWizzard"));
    setWindowTitle(QStringLiteral("视频设备"));
    setModal(false);

    cmbDevice = new QComboBox(this);
    cmbDevice->setObjectName(QStringLiteral("cmbDevice"));
    // Without a camera the engine sends its test picture, whatever is stored: that is the one device there
    // is, and there is nothing to switch off.
    const bool testPictureOnly = m_cameras.isEmpty();
    // With no camera the test picture is added, so the list is never empty and no "禁用" entry
    // follows it. With two cameras the items are 0 and 1 for the cameras and 2 for "禁用", so the
    // disable position equals m_cameras.count() only when real cameras exist.
    if (testPictureOnly)
        m_cameras.append({QString::fromLatin1(cameras::SyntheticPath), QStringLiteral("测试图像")});
    for (const CameraDevice &c : m_cameras)
        cmbDevice->addItem(c.name);
    if (!testPictureOnly)
        cmbDevice->addItem(QStringLiteral("禁用"));
    const int stored = cameras::StoredPosition(UserDataDir());
    // A stored position outside the combo falls back to 0. For example, a stored 5 with two
    // cameras (three items) selects the first camera.
    cmbDevice->setCurrentIndex(stored >= 0 && stored < cmbDevice->count() ? stored : 0);
    // The connection comes after the initial setCurrentIndex, so building the dialog starts no
    // preview. While hidden, showEvent does the restart instead.
    connect(cmbDevice, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            restartPreview();
    });

    vwVideo = new TCameraPreview(this);
    vwVideo->setFixedSize(320, 240);
    btnAdjust = new QPushButton(QStringLiteral("画质调节"), this);
    btnAdjust->setObjectName(QStringLiteral("btnAdjust"));
    connect(btnAdjust, &QPushButton::clicked, this, &TfrmVideoWizzard::btnAdjustClick);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmVideoWizzard::btnOKClick);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);

    auto *hints = new QVBoxLayout;
    for (const char *line : {"提示：你可以通过", "画质调节优化图像", "质量，调节完成后", "需要重新进入聊天", "室才能生效。"})
        hints->addWidget(new QLabel(QString::fromUtf8(line), this));
    hints->addStretch();
    hints->addWidget(btnAdjust);
    auto *middle = new QHBoxLayout;
    middle->addWidget(vwVideo);
    middle->addLayout(hints);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("请选择您的视频设备"), this));
    column->addWidget(cmbDevice);
    column->addLayout(middle);
    column->addLayout(buttons);
}

int TfrmVideoWizzard::ChosenPosition() const { return cmbDevice->currentIndex(); }

void TfrmVideoWizzard::restartPreview()
{
    // The preview is stopped before any start, so the old camera is released even when the new
    // entry has no path.
    vwVideo->Stop();
    const CameraDevice chosen = cameras::At(m_cameras, ChosenPosition());
    // An entry with an empty path starts nothing, which leaves the preview stopped.
    if (!chosen.path.isEmpty())
        vwVideo->Start(chosen.path);
    // The adjust button follows what the newly started preview offers. An open slider window
    // belonged to the previous camera, so it is closed.
    btnAdjust->setEnabled(!vwVideo->Adjustments().isEmpty());
    if (m_adjust)
        m_adjust->close();
}

void TfrmVideoWizzard::btnOKClick()
{
    const int position = ChosenPosition();
    // Both files receive the same combo index, including the "禁用" position.
    IniFile(UserDataDir() + QStringLiteral("AVSet.ini")).writeInteger(QStringLiteral("AVSet"), QStringLiteral("VideoDrvIndex"), position);
    // The per-user settings keep the same number, where the desktop program kept it in its registry.
    IniFile(UserSettingsFile()).writeInteger(QStringLiteral("ChatRoom"), QStringLiteral("VideoDrvIndex"), position);
    close();
}

void TfrmVideoWizzard::btnAdjustClick()
{
    const QList<TCameraPreview::Adjustment> controls = vwVideo->Adjustments();
    if (controls.isEmpty())
        return;
    // Only one slider window exists at a time. The old one, a child of this dialog, is deleted
    // before the new one is built from the current adjustments.
    delete m_adjust;
    m_adjust = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_adjust->setObjectName(QStringLiteral("frmAdjust"));
    m_adjust->setWindowTitle(QStringLiteral("画质调节"));
    auto *form = new QFormLayout(m_adjust);
    for (const TCameraPreview::Adjustment &a : controls) {
        auto *slider = new QSlider(Qt::Horizontal, m_adjust);
        slider->setObjectName(a.name);
        slider->setRange(a.min, a.max);
        slider->setValue(a.value);
        slider->setMinimumWidth(200);
        const QString name = a.name;
        // The name is captured by value, so each slider keeps addressing its own adjustment after
        // the loop's variable is gone.
        connect(slider, &QSlider::valueChanged, this, [this, name](int v) { vwVideo->SetAdjustment(name, v); });
        form->addRow(a.name, slider);
    }
    m_adjust->show();
}

void TfrmVideoWizzard::showEvent(QShowEvent *event)
{
    // The base handling runs first, then the preview starts for whatever entry is current.
    QDialog::showEvent(event);
    restartPreview();
}

void TfrmVideoWizzard::hideEvent(QHideEvent *event)
{
    // The preview is stopped before the base hide, so no camera keeps running behind a hidden
    // dialog.
    vwVideo->Stop();
    QDialog::hideEvent(event);
}
