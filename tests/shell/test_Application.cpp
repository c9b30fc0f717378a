// The exception guard works only when the application object is a TApplication, so this program has its
// own main instead of the shared one.
#include "Application.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "ResModule.h"
#include "TestSupport.h"

#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Two private event types past QEvent::User. They only need to differ from each other and from
// Qt's own types.
const QEvent::Type ThrowEvent = QEvent::Type(QEvent::User + 41);
const QEvent::Type PlainEvent = QEvent::Type(QEvent::User + 42);

// Runs action when a ThrowEvent arrives and counts PlainEvents. Both are marked handled, and any
// other event goes to QObject.
class Thrower : public QObject
{
public:
    std::function<void()> action;
    int plainEvents = 0;

    bool event(QEvent *e) override
    {
        if (e->type() == ThrowEvent) {
            action();
            return true;
        }
        if (e->type() == PlainEvent) {
            ++plainEvents;
            return true;
        }
        return QObject::event(e);
    }
};

// Joins every file in the program folder's Log folder, decoded from GBK. programDir already ends
// with '/', as SetUp sets it.
QString allLogText(const QString &programDir)
{
    QString text;
    const QDir logDir(programDir + "Log");
    for (const QString &name : logDir.entryList(QDir::Files))
        text += gbk::decode(testsupport::readAll(logDir.filePath(name)));
    return text;
}

class ApplicationTest : public ::testing::Test
{
protected:
    // SetProgramDir points log writes at the temporary folder, and TearDown restores the
    // application's own folder with an empty string.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        programDir = dir.path() + "/";
        SetProgramDir(programDir);
    }
    void TearDown() override { SetProgramDir(QString()); }

    // Posts an event whose handler runs `action`, delivers it through the event loop, then checks that the
    // loop still delivers an ordinary event.
    void throwInEventLoop(std::function<void()> action)
    {
        Thrower target;
        target.action = std::move(action);
        // The plain event is queued behind the throwing one, so a count of 1 after processEvents
        // shows that the loop went on delivering after the exception.
        QCoreApplication::postEvent(&target, new QEvent(ThrowEvent));
        QCoreApplication::postEvent(&target, new QEvent(PlainEvent));
        QCoreApplication::processEvents();
        EXPECT_EQ(target.plainEvents, 1);
    }

    QTemporaryDir dir;
    QString programDir;
};

} // namespace

TEST_F(ApplicationTest, ExceptionInAnEventHandlerIsLoggedAsItsMessageAndNothingIsShown)
{
    // The handler is installed only on a TApplication, which main creates.
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    TgResModule module;
    ASSERT_TRUE(TApplication::hasExceptionHandler());
    // The module's construction may already have logged a line, so the count is taken per case
    // rather than assumed to be 0.
    ASSERT_FALSE(allLogText(programDir).contains("失败")); // only Filter.txt's line so far

    struct Case
    {
        const char *what;
        std::function<void()> action;
        QString logged; // empty: nothing logged
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("保存失败: disk full"); }, "保存失败: disk full"},
        {"silent abort", [] { Abort(); }, QString()},
        {"something that is no exception class", [] { throw 42; }, "Unknown exception"},
    };
    for (const Case &c : cases) {
        // The lines are counted before each case. An abort must add none, and the other cases must
        // add exactly one.
        const int linesBefore = int(allLogText(programDir).count("\r\n"));
        throwInEventLoop(c.action);
        const QString log = allLogText(programDir);
        const QStringList lines = log.split("\r\n", Qt::SkipEmptyParts);
        if (c.logged.isEmpty()) {
            EXPECT_EQ(lines.size(), linesBefore) << c.what << "\n" << log.toStdString();
        } else {
            ASSERT_EQ(lines.size(), linesBefore + 1) << c.what << "\n" << log.toStdString();
            // Each log line ends with "] " and the message, so the suffix identifies the logged
            // text whatever the date prefix is.
            EXPECT_TRUE(lines.last().endsWith("] " + c.logged)) << c.what << ": " << lines.last().toStdString();
        }
    }
    // No error box or other window may have been left up by any of the three exceptions.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The module lives only inside the braces, so the handler is gone afterwards. throwInEventLoop
// still sees the plain event delivered, yet the log stays byte for byte the same.
TEST_F(ApplicationTest, WithoutTheModuleExceptionsAreStillCaughtButNotLogged)
{
    {
        TgResModule module;
    }
    EXPECT_FALSE(TApplication::hasExceptionHandler());
    const QString before = allLogText(programDir);
    throwInEventLoop([] { throw std::logic_error("after the module"); });
    EXPECT_EQ(allLogText(programDir), before);
}

int main(int argc, char **argv)
{
    // The tests run on the offscreen platform unless the environment chooses another.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // TApplication must exist before the tests run, because the exception guard and QApplication
    // lookups depend on it.
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
