// Nothing secret in any log: a whole session of the client (a sign-in with a wrong password, then the right
// one, the hall page, a room behind a room password, a chat line, the bank with a wrong password, a query
// and a deposit) against a platform process that writes a line per event (Verbose=1), with the client's
// debug output on (Debug.txt). The platform's standard output and error, the client's standard error, every
// Qt message of the client, the client's log files and every file the platform writes beside its store are
// searched for the passwords, their digests and the room password, in UTF-8 and GBK, in lower and upper case
// and percent-encoded.
#include "PlatformProcess.h"

#include "Gbk.h"
#include "HallForm.h"
#include "HtmlChatEdit.h"
#include "HtmlChatView.h"
#include "LoginForm.h"
#include "PersonBankForm.h"
#include "RoomChat.h"
#include "ChatViewFrame.h"

#include <QComboBox>
#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using platformtest::waitUntil;

namespace {

// The account's password, a mistyped one and the room password hold Chinese characters, so that their GBK
// and UTF-8 bytes differ.
const QString Password = QStringLiteral("口令Qv-10001甲");
const QString WrongPassword = QStringLiteral("错了Wrong-10001");
const QString RoomPassword = QStringLiteral("贵宾Vip1004");

struct Form
{
    QString what;
    QByteArray bytes;
};

// Every form in which a secret could reach a log.
QList<Form> formsOf(const QString &name, const QString &secret)
{
    QList<Form> forms;
    const auto add = [&](const QString &how, const QByteArray &bytes) {
        for (const Form &f : forms)
            if (f.bytes == bytes)
                return;
        forms.append({name + QStringLiteral(" (") + how + QLatin1Char(')'), bytes});
    };
    add(QStringLiteral("UTF-8"), secret.toUtf8());
    add(QStringLiteral("GBK"), gbk::encode(secret));
    add(QStringLiteral("upper case"), secret.toUpper().toUtf8());
    add(QStringLiteral("upper case, GBK"), gbk::encode(secret.toUpper()));
    add(QStringLiteral("percent-encoded"), secret.toUtf8().toPercentEncoding());
    add(QStringLiteral("percent-encoded GBK"), gbk::encode(secret).toPercentEncoding());
    return forms;
}

QList<Form> secrets()
{
    QList<Form> all;
    for (const auto &[name, value] : {std::pair{QStringLiteral("password"), Password},
                                      {QStringLiteral("wrong password"), WrongPassword},
                                      {QStringLiteral("room password"), RoomPassword},
                                      {QStringLiteral("password digest"), loginpkt::PasswordDigest(Password)},
                                      {QStringLiteral("wrong password's digest"), loginpkt::PasswordDigest(WrongPassword)}})
        all += formsOf(name, value);
    return all;
}

// The lines of `text` that hold a form of a secret, each with the secret named.
QStringList leaks(const QString &source, const QByteArray &text, const QList<Form> &forms)
{
    QStringList found;
    for (const Form &f : forms) {
        for (qsizetype at = text.indexOf(f.bytes); at >= 0; at = text.indexOf(f.bytes, at + 1)) {
            const qsizetype start = text.lastIndexOf('\n', at) + 1;
            const qsizetype end = text.indexOf('\n', at);
            found << QStringLiteral("%1: %2 in \"%3\"")
                         .arg(source, f.what, QString::fromUtf8(text.mid(start, end < 0 ? -1 : end - start)).trimmed());
        }
    }
    return found;
}

// Standard error of this process into a file while the object lives.
class StderrToFile
{
public:
    explicit StderrToFile(const QString &file)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0 && m_saved >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~StderrToFile() { restore(); }
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    int m_saved = -1;
};

// Every Qt message of this process while the object lives, passed on to the handler before it.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageRecorder::handle);
    }
    ~MessageRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QByteArray text() const { return m_lines.join(QLatin1Char('\n')).toUtf8(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current) {
            s_current->m_lines << QStringLiteral("[%1] %2").arg(QLatin1String(context.category ? context.category : ""), message);
            if (s_current->m_previous)
                s_current->m_previous(type, context, message);
        }
    }
    static inline MessageRecorder *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// Every file below `folder` (links not followed), except those `skip` names.
QList<std::pair<QString, QByteArray>> filesBelow(const QString &folder, const std::function<bool(const QString &)> &skip)
{
    QList<std::pair<QString, QByteArray>> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skip(path))
            out.append({path, testsupport::readAll(path)});
    }
    return out;
}

template <class T> T *visibleWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

} // namespace

TEST(LogSecrecy, TheSearchFindsEveryFormOfASecret)
{
    const QList<Form> forms = secrets();
    const QString digest = loginpkt::PasswordDigest(Password);
    // A line of each kind a careless log could write, and what the search must name.
    const struct
    {
        QByteArray line;
        const char *named;
    } cases[] = {
        {"login: password " + Password.toUtf8() + " for 10001", "password (UTF-8)"},
        {"room: entering with " + gbk::encode(RoomPassword), "room password (GBK)"},
        {"digest=" + digest.toLatin1(), "password digest (UTF-8)"},
        {"DIGEST=" + digest.toUpper().toLatin1(), "password digest (upper case)"},
        {"GET /mini/area?UserPass=" + QUrl::toPercentEncoding(WrongPassword), "wrong password (percent-encoded)"},
        {"key=" + gbk::encode(RoomPassword).toPercentEncoding(), "room password (percent-encoded GBK)"},
        {"typed " + gbk::encode(Password.toUpper()), "password (upper case, GBK)"},
        {"refused " + loginpkt::PasswordDigest(WrongPassword).toLatin1(), "wrong password's digest (UTF-8)"},
    };
    for (const auto &c : cases) {
        const QStringList found = leaks(QStringLiteral("line"), "before\n" + c.line + "\nafter", forms);
        EXPECT_TRUE(found.join('\n').contains(QLatin1String(c.named))) << c.line.toStdString() << " -> "
                                                                      << found.join('\n').toStdString();
        EXPECT_FALSE(found.join('\n').contains(QLatin1String("before"))) << "only the line that holds it is shown";
    }
    EXPECT_TRUE(leaks(QStringLiteral("line"), "user 10001 signed in, room 1004, digest ok", forms).isEmpty());
}

TEST(LogSecrecy, AWholeSessionLeavesNoPasswordDigestOrRoomPasswordInAnyLog)
{
    e2e::PlatformProcess platform({{"Platform", "Verbose", "1"},
                                   {"Room", "NewcomerQuietSeconds", "0"},
                                   {"Demo", "Password10001", Password},
                                   {"Room", "DemoPassword1004", RoomPassword}});
    // The store is made first, by a platform in this process: the start that creates the demo accounts prints
    // their passwords (so that one can sign in), every later start does not.
    {
        PlatformConfig config;
        QString error;
        ASSERT_TRUE(PlatformConfig::load(platform.configFile(), platform.dataDir(), config, &error)) << error.toStdString();
        Platform setup(config);
        ASSERT_TRUE(setup.start(&error)) << error.toStdString();
        ASSERT_EQ(setup.demoAccountsCreated(), 6);
    }
    QString error;
    ASSERT_TRUE(platform.start(&error)) << error.toStdString();

    // The client's debug output is on while Debug.txt is in the working directory.
    QTemporaryDir work;
    ASSERT_TRUE(testsupport::writeAll(work.filePath("Debug.txt"), "1"));
    struct WorkingDirectory
    {
        const QString previous = QDir::currentPath();
        ~WorkingDirectory() { QDir::setCurrent(previous); }
    } restoreWorkingDirectory;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const QString clientStderr = work.filePath("client-stderr.txt");
    const QList<Form> forms = secrets();
    QStringList found;
    {
        StderrToFile captureStderr(clientStderr);
        e2e::ProgramFolder folder(platform.loginPort(), platform.webPort(), platform.dataDir());
        e2e::RoomEnvironment environment(folder);
        MessageRecorder messages;
        e2e::BoxWatcher boxes;
        {
            TfrmHall hall;
            TfrmLogin login(&hall);
            TfrmLogin::WebBannerEnabled = false;
            frmLogin = &login;
            const auto signIn = [&](const QString &password) {
                login.cbbUserID->setEditText(QStringLiteral("10001"));
                login.edtPassword->setText(password);
                login.btnLogin->click();
            };

            // A wrong password, then the right one.
            signIn(WrongPassword);
            ASSERT_TRUE(waitUntil([&] { return boxes.seen.size() == 1 && login.btnLogin->isEnabled(); }, 15000));
            EXPECT_EQ(boxes.seen[0], QStringLiteral("登录失败|密码错误，请重新输入！"));
            signIn(Password);
            ASSERT_TRUE(waitUntil([&] { return login.result() == QDialog::Accepted; }, 15000))
                << boxes.seen.join("\n").toStdString();
            // The hall page (its address carries the digest) is loaded by the browser, as at start-up.
            ASSERT_TRUE(hall.wbHall);
            bool hallPageLoaded = false;
            QObject::connect(hall.wbHall, &QWebEngineView::loadFinished, [&](bool ok) {
                hallPageLoaded = hallPageLoaded || (ok && hall.wbHall->url().toString().contains("/mini/hall"));
            });
            hall.show();
            ASSERT_TRUE(waitUntil([&] { return hallPageLoaded; }, 30000)) << hall.wbHall->url().toString().toStdString();

            // The room behind its password, through the hall's own prompt.
            boxes.onTick = [&] {
                if (auto *ask = visibleWindow<QInputDialog>()) {
                    ask->setTextValue(RoomPassword);
                    ask->accept();
                }
            };
            ASSERT_TRUE(hall.RoomOpener().HandleNavigation(QStringLiteral("room:1004,0,%1,1").arg(platform.roomPort())));
            ASSERT_TRUE(waitUntil([&] {
                TfrmRoom *w = TfrmRoom::FindRoom(1004);
                return w && w->isVisible() && w->Lifecycle().CurrentState() == roomrules::TRoomLifecycle::State::InRoom;
            }, 30000)) << boxes.seen.join("\n").toStdString();
            boxes.onTick = nullptr;
            TfrmRoom *room = TfrmRoom::FindRoom(1004);

            // A chat line (the client's own wait after entering is taken as over).
            room->Chat().Now = [room] { return room->EnteredTick() + 60000; };
            room->Chat().frameChatView()->hceChat->SetText(QStringLiteral("大家好"));
            room->Chat().frameChatView()->btnSendMsg->click();
            ASSERT_TRUE(waitUntil([&] {
                return room->Chat().frameChatView()->hcvPrivate->document()->toPlainText().contains(QStringLiteral("大家好"));
            }));

            // The bank: a wrong password, a query and a deposit.
            hall.btnPersonBank->click();
            QPointer<TfrmPersonBank> bank = hall.findChild<TfrmPersonBank *>();
            ASSERT_TRUE(bank);
            // The window asks with the session's digest; a deposit with a wrong password typed is refused.
            bank->btnRefreshClick();
            ASSERT_TRUE(waitUntil([&] { return bank->lblCarryScore->text() == "1000"; }, 15000));
            bank->cbbOperationType->setCurrentIndex(0);
            bank->edtModifyScore->setText(QStringLiteral("100"));
            bank->edtPassword->setText(WrongPassword);
            bank->btnConfirm->click();
            ASSERT_TRUE(waitUntil([&] { return bank->lblTip5->text() == QStringLiteral("密码错误，请重新输入！"); }, 15000));
            bank->edtPassword->setText(Password);
            bank->btnConfirm->click();
            ASSERT_TRUE(waitUntil([&] { return bank->lblBankScore->text() == "100"; }, 15000));
            bank->close();
            room->close();
            if (frmLogin == &login)
                frmLogin = nullptr;
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(platform.stop());
        captureStderr.restore();

        found += leaks(QStringLiteral("platform standard output"), testsupport::readAll(platform.outputFile()), forms);
        found += leaks(QStringLiteral("platform standard error"), testsupport::readAll(platform.errorFile()), forms);
        found += leaks(QStringLiteral("client standard error"), testsupport::readAll(clientStderr), forms);
        found += leaks(QStringLiteral("client messages"), messages.text(), forms);
        // The client's files (its daily log among them) and the platform's beside its store.
        for (const auto &[path, bytes] : filesBelow(folder.path(""), [](const QString &) { return false; }))
            found += leaks(path, bytes, forms);
        for (const auto &[path, bytes] :
             filesBelow(platform.dataDir(), [](const QString &p) { return p.contains(QLatin1String("platform.sqlite")); }))
            found += leaks(path, bytes, forms);
        // The debug output and the verbose lines were there to look at.
        EXPECT_TRUE(testsupport::readAll(clientStderr).contains("ClientEngine: connecting to 127.0.0.1"));
        EXPECT_TRUE(testsupport::readAll(platform.errorFile()).contains("entered room 1004"));
        EXPECT_TRUE(testsupport::readAll(platform.errorFile()).contains("sign-in refused: wrong password for 10001"));
    }
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}
