/*
 * Exercises the shared shell helpers one by one: the program folder and the table of web addresses
 * built from it, the IPv4 and MAC address helpers, where the user settings file lives and how it
 * moves, the day's log file and its line format, debug output, URL opening and the browser
 * launcher, GBK-aware shortening, cursor heights, plain tooltips and giving back the pages of
 * mapped font files. ProgramDirTest points the program folder at a temporary folder and sets it
 * back to the application's own when the test ends. Tests that change process-wide state, such as
 * environment variables, standard error, the override cursor or the URL handlers, restore it
 * before they finish, so later tests start from the same state.
 */
#include "BrowserLauncher.h"
#include "CommonServices.h"

#include "Gbk.h"
#include "TestSupport.h"

#include <QBitmap>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QLocale>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <QTextDocument>

#include <QSignalSpy>
#include <QTest>
#include <QMessageBox>
#include <QApplication>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using testsupport::EnvGuard;


// A temporary program folder for the test's life.
class ProgramDirTest : public ::testing::Test
{
protected:
    // The temporary path has no trailing slash, and ProgramDir adds one. An empty string in
    // TearDown restores the default.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        SetProgramDir(m_tmp.path());
    }
    void TearDown() override { SetProgramDir(QString()); }
    QString path(const QString &rel) const { return m_tmp.path() + QLatin1Char('/') + rel; }

    QTemporaryDir m_tmp;
};

QByteArray bytesOf(quint32 networkOrder)
{
    return QByteArray(reinterpret_cast<const char *>(&networkOrder), 4);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

TEST(CommonServices, ProgramDirEndsWithSlashAndCanBePointedElsewhere)
{
    const QString own = ProgramDir();
    EXPECT_TRUE(own.endsWith(QLatin1Char('/')));
    EXPECT_EQ(QDir(own).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    // "/tmp/elsewhere" comes back with '/' appended, and an empty string brings back the
    // application's folder.
    SetProgramDir(QStringLiteral("/tmp/elsewhere"));
    EXPECT_EQ(ProgramDir(), QStringLiteral("/tmp/elsewhere/"));
    SetProgramDir(QString());
    EXPECT_EQ(ProgramDir(), own);
}

using WebUrlTest = ProgramDirTest;

TEST_F(WebUrlTest, BuiltInTableWithoutWebUrlIni)
{
    const QString main = QStringLiteral("https://127.0.0.1:7480/");
    const QString mini = QStringLiteral("https://127.0.0.1:7480/mini/");
    const QString manage = QStringLiteral("https://127.0.0.1:7480/manage/");
    // Entries 0 to 2 are whole base addresses. Every later entry is a path on one of them, for
    // example index 4 is main plus "pay" and index 12 is mini plus "update/ChatRoomSetup.bin".
    // WebUrlBaseIndex names the base, and DefaultWebPath holds the part after it.
    const QString expected[WebUrlCount] = {
        main,
        mini,
        manage,
        mini + "hall?uid=%s&key=%s",
        main + "pay",
        main + "news",
        mini + "register?kind=%d&promo=%d",
        mini + "notice",
        mini + "loginbanner",
        mini + "ad",
        mini + "rooms",
        mini + "search?q=%s&uid=%s&key=%s",
        mini + "update/ChatRoomSetup.bin",
        main + "getpass",
        manage + "exchange",
        main + "help",
    };
    for (int i = 0; i < WebUrlCount; ++i) {
        EXPECT_EQ(GetWebUrl(i), expected[i]) << i;
        EXPECT_EQ(DefaultWebUrl(i), expected[i]) << i;
        // What the installation generator writes must rebuild the same entry.
        EXPECT_EQ(DefaultWebUrl(WebUrlBaseIndex(i)) + DefaultWebPath(i), expected[i]) << i;
    }
    // Base entries are keyed "Url" plus the index, and path entries are keyed "Path" plus the
    // index.
    EXPECT_EQ(WebUrlIniKey(0), QStringLiteral("Url0"));
    EXPECT_EQ(WebUrlIniKey(2), QStringLiteral("Url2"));
    EXPECT_EQ(WebUrlIniKey(3), QStringLiteral("Path3"));
    EXPECT_EQ(WebUrlIniKey(15), QStringLiteral("Path15"));
    // -1, 16 and 100 all fall outside the sixteen entries and give empty text, or -1 for the base
    // index.
    for (int bad : {-1, 16, 100}) {
        EXPECT_TRUE(GetWebUrl(bad).isEmpty()) << bad;
        EXPECT_TRUE(DefaultWebUrl(bad).isEmpty()) << bad;
        EXPECT_TRUE(WebUrlIniKey(bad).isEmpty()) << bad;
        EXPECT_EQ(WebUrlBaseIndex(bad), -1) << bad;
    }
}

TEST_F(WebUrlTest, WebUrlIniOverridesBasesAndPaths)
{
    // Section and key names in another case, a base without its trailing '/', an empty base, an empty path.
    ASSERT_TRUE(testsupport::writeAll(path("WebUrl.ini"),
                                      "[weburl]\r\n"
                                      "URL1=http://site.test/m\r\n"
                                      "Url0=\r\n"
                                      "Url2=https://admin.test/x/\r\n"
                                      "path3=h?u=%s&k=%s\r\n"
                                      "Path12=\r\n"));
    // Url0 is empty, so base 0 keeps its built-in value, while Path12 is empty and really does
    // leave only the base.
    EXPECT_EQ(GetWebUrl(0), DefaultWebUrl(0));
    // URL1 lacked its trailing '/' and gets one, and every path on base 1 moves to the new base.
    // Path3 is replaced, and index 10 keeps its built-in "rooms".
    EXPECT_EQ(GetWebUrl(1), QStringLiteral("http://site.test/m/"));
    EXPECT_EQ(GetWebUrl(3), QStringLiteral("http://site.test/m/h?u=%s&k=%s"));
    EXPECT_EQ(GetWebUrl(10), QStringLiteral("http://site.test/m/rooms")); // built-in path on the new base
    EXPECT_EQ(GetWebUrl(12), QStringLiteral("http://site.test/m/"));
    // Index 14 sits on base 2, so it follows the override of Url2.
    EXPECT_EQ(GetWebUrl(14), QStringLiteral("https://admin.test/x/exchange"));
    EXPECT_EQ(GetWebUrl(15), DefaultWebUrl(15));
}

// ---------------------------------------------------------------------------------------------------------

TEST(CommonServices, IpToTextAndHostToIp)
{
    // Network byte order: the bytes in memory are the address's bytes in order.
    quint32 a;
    // memcpy lays the bytes 192, 168, 1, 200 into a in that order, which is the network-order form
    // IpToText expects.
    const uchar raw[4] = {192, 168, 1, 200};
    std::memcpy(&a, raw, 4);
    EXPECT_EQ(IpToText(a), QStringLiteral("192.168.1.200"));
    EXPECT_EQ(IpToText(0), QStringLiteral("0.0.0.0"));

    EXPECT_EQ(bytesOf(HostToIp(QStringLiteral("10.1.2.3"))), QByteArray("\x0a\x01\x02\x03", 4));
    // Surrounding blanks are trimmed, and a host name such as localhost is resolved.
    EXPECT_EQ(IpToText(HostToIp(QStringLiteral(" 127.0.0.1 "))), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(IpToText(HostToIp(QStringLiteral("255.255.255.255"))), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(IpToText(HostToIp(QStringLiteral("localhost"))), QStringLiteral("127.0.0.1"));
    // Empty text and an address with no IPv4 form both yield 0.
    EXPECT_EQ(HostToIp(QString()), 0u);
    EXPECT_EQ(HostToIp(QStringLiteral("::1")), 0u); // an IPv6 address has no IPv4 form
}

TEST(CommonServices, ChooseMacAddress)
{
    // Each case lists raw adapter addresses in order, and the expected text is six upper-case hex
    // bytes joined by '-', or empty when none qualifies. The fifth row holds the prefix 005056 at
    // hex offset 2, which still rules it out.
    auto hex = [](const char *h) { return QByteArray::fromHex(h); };
    struct Case
    {
        QList<QByteArray> adapters;
        const char *expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{hex("0a1b2c3d4e5f")}, "0A-1B-2C-3D-4E-5F"},
        // virtual adapters only
        {{hex("005056c00001"), hex("005056c00008")}, ""},
        // virtual ones, the loopback's zeros and an empty address are skipped; the first real one wins
        {{hex("005056c00001"), hex("000000000000"), QByteArray(), hex("02005345aa01"), hex("d4bed9112233"),
          hex("d4bed9445566")},
         "D4-BE-D9-11-22-33"},
        // a virtual prefix anywhere in the text disqualifies it
        {{hex("aa0050560001"), hex("101112131415")}, "10-11-12-13-14-15"},
        // only the first six bytes count
        {{hex("00112233445566778899")}, "00-11-22-33-44-55"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseMacAddress(c.adapters), QString::fromLatin1(c.expected)) << c.adapters.size();

    // The real machine may have no qualifying adapter, so only a non-empty answer is checked for
    // its shape.
    const QString mac = GetMacAddress();
    if (!mac.isEmpty())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")).match(mac).hasMatch()) << qPrintable(mac);
}

// ---------------------------------------------------------------------------------------------------------

TEST(CommonServices, NetTypeKeptInUserSettingsFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // EnvGuard points XDG_DATA_HOME at the temporary folder for this test and restores it
    // afterwards. The settings file sits in a fixed subfolder of it.
    const EnvGuard xdg("XDG_DATA_HOME", tmp.path().toLocal8Bit());
    const QString file = tmp.path() + QStringLiteral("/Quilvane/ChatRoom.ini");
    ASSERT_EQ(UserSettingsFile(), file);

    // Missing: 0, and the value is created.
    EXPECT_EQ(ReadNetType(), 0);
    EXPECT_EQ(testsupport::readAll(file), QByteArray("[ChatRoom]\r\nNetType=0\r\n"));

    WriteNetType(1);
    EXPECT_EQ(ReadNetType(), 1);

    // Other values of the file survive both directions.
    ASSERT_TRUE(testsupport::writeAll(file, "[ChatRoom]\r\nVideoDrvIndex=2\r\nnettype=1\r\n"));
    EXPECT_EQ(ReadNetType(), 1);
    WriteNetType(0);
    EXPECT_EQ(testsupport::readAll(file), QByteArray("[ChatRoom]\r\nVideoDrvIndex=2\r\nnettype=0\r\n"));
}

TEST(CommonServices, UserSettingsFileFallsBackToHomeData)
{
    // An unset, empty or relative XDG_DATA_HOME is not used, so HOME's .local/share is used in
    // every one of those cases.
    const EnvGuard home("HOME", QByteArray("/tmp/qv-home"));
    for (const std::optional<QByteArray> &xdg : {std::optional<QByteArray>(), std::optional<QByteArray>(""),
                                                 std::optional<QByteArray>("relative/dir")}) {
        const EnvGuard g("XDG_DATA_HOME", xdg);
        EXPECT_EQ(UserSettingsFile(), QStringLiteral("/tmp/qv-home/.local/share/Quilvane/ChatRoom.ini"));
    }
}

TEST(CommonServices, UserSettingsFileOfTheConfigFolderMovesToTheDataFolder)
{
    QTemporaryDir config, data;
    ASSERT_TRUE(config.isValid() && data.isValid());
    const EnvGuard c("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const EnvGuard d("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString old = config.path() + QStringLiteral("/Quilvane/ChatRoom.ini");
    ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/Quilvane")));
    ASSERT_TRUE(testsupport::writeAll(old, "[ChatRoom]\r\nNetType=1\r\n"));

    // The first read moves the old file into the data folder, removing it from the config folder,
    // and takes its value.
    EXPECT_EQ(ReadNetType(), 1);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_EQ(testsupport::readAll(data.path() + QStringLiteral("/Quilvane/ChatRoom.ini")),
              QByteArray("[ChatRoom]\r\nNetType=1\r\n"));
    // A file already in the data folder wins over one that turns up in the old place.
    ASSERT_TRUE(testsupport::writeAll(old, "[ChatRoom]\r\nNetType=0\r\n"));
    // The data-folder copy already exists, so the new old-place file holding 0 is not read and the
    // value stays 1.
    EXPECT_EQ(ReadNetType(), 1);
}

// ---------------------------------------------------------------------------------------------------------

TEST(CommonServices, LogFileNameHasNoLeadingZerosAndNoYear)
{
    // Month-day without leading zeros and without a year, so the same day in different years gives
    // the same file name.
    EXPECT_EQ(LogFileName(QDate(2024, 3, 5)), QStringLiteral("Log/3-5.log"));
    EXPECT_EQ(LogFileName(QDate(2025, 1, 22)), QStringLiteral("Log/1-22.log"));
    EXPECT_EQ(LogFileName(QDate(2023, 12, 31)), QStringLiteral("Log/12-31.log"));
}

TEST(CommonServices, LogLineIsOneLine)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Each CR and each LF becomes one blank. "登录\r\n[fake]" keeps two blanks and "line\nend" keeps
    // one, as the expected ending shows.
    const QString line = LogLine(when, QStringLiteral("登录\r\n[fake] line\nend"));
    EXPECT_TRUE(line.startsWith(QLatin1Char('[')));
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_FALSE(line.contains(QLatin1Char('\r')));
    EXPECT_TRUE(line.endsWith(QStringLiteral("] 登录  [fake] line end"))) << qPrintable(line);
    // the system's short date, one blank, the system's long time
    const QLocale loc = QLocale::system();
    // The prefix is '[', the system's short date, one blank, the system's long time, then "] ".
    EXPECT_TRUE(line.startsWith(QLatin1Char('[') + loc.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                                + loc.toString(when.time(), QLocale::LongFormat) + QStringLiteral("] ")))
        << qPrintable(line);
}

using WriteLogTest = ProgramDirTest;

TEST_F(WriteLogTest, AppendsGbkLinesToTheDaysFileCreatingTheFolder)
{
    // The dates before and after are taken so that a run crossing midnight reads both days' files.
    const QDate before = QDate::currentDate();
    WriteLog(QStringLiteral("first 房间"));
    WriteLog(QStringLiteral("second"));
    const QDate after = QDate::currentDate();

    ASSERT_TRUE(QFileInfo(path("Log")).isDir());
    QByteArray data = testsupport::readAll(path(LogFileName(before)));
    if (after != before) // midnight passed between the two lines
        data += testsupport::readAll(path(LogFileName(after)));
    // Two CRLF-ended lines split on '\n' give three pieces, each of the first two ending in '\r'
    // and the last empty. The Chinese text is stored in GBK.
    const QList<QByteArray> lines = data.split('\n');
    ASSERT_EQ(lines.size(), 3) << data.constData();
    EXPECT_TRUE(lines[0].startsWith('[') && lines[0].endsWith("] first " + gbk::encode(QStringLiteral("房间")) + "\r"))
        << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith('[') && lines[1].endsWith("] second\r")) << lines[1].constData();
    EXPECT_TRUE(lines[2].isEmpty());
}

TEST_F(WriteLogTest, FailuresAreSwallowedAndNothingIsWritten)
{
    // "Log" is a regular file: the folder cannot be made.
    ASSERT_TRUE(testsupport::writeAll(path("Log"), "keep"));
    // The folder cannot be created over the file, so nothing is written and the file's contents
    // are untouched.
    WriteLog(QStringLiteral("lost"));
    EXPECT_EQ(testsupport::readAll(path("Log")), QByteArray("keep"));

    // The day's file is a folder: it cannot be opened.
    QFile::remove(path("Log"));
    // A folder with the day file's name makes opening fail. No file appears in Log and WriteLog
    // does not throw.
    ASSERT_TRUE(QDir().mkpath(path(LogFileName(QDate::currentDate()))));
    WriteLog(QStringLiteral("lost"));
    EXPECT_TRUE(QFileInfo(path(LogFileName(QDate::currentDate()))).isDir());
    EXPECT_TRUE(QDir(path("Log")).entryList(QDir::Files).isEmpty());
}

// ---------------------------------------------------------------------------------------------------------

TEST(CommonServices, DebugLineWritesToStandardErrorOnlyWhileDebugTxtExists)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString oldCwd = QDir::currentPath();
    // Debug.txt is looked up in the current folder, as the test shows by creating and removing it
    // there after changing into the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));

    // Standard error goes to a file for the test.
    const QString errFile = tmp.path() + QStringLiteral("/stderr.txt");
    // stderr is flushed before fd 2 is swapped, so earlier output does not land in the file. The
    // saved copy of fd 2 is put back before any assertion runs.
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = ::open(errFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    ::close(fd);

    // DebugEnabled is checked again on every call, so creating and removing the file switches
    // output on and off between lines.
    const bool offBefore = DebugEnabled();
    DebugLine(QStringLiteral("hidden one"));
    testsupport::writeAll(QStringLiteral("Debug.txt"), "");
    const bool onWithFile = DebugEnabled();
    DebugLine(QStringLiteral("shown 聊天"));
    QFile::remove(QStringLiteral("Debug.txt"));
    DebugLine(QStringLiteral("hidden two"));

    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    QDir::setCurrent(oldCwd);

    EXPECT_FALSE(offBefore);
    EXPECT_TRUE(onWithFile);
    // Only the line written while the file existed appears, ending in '\n' and in the local 8-bit
    // encoding.
    EXPECT_EQ(QString::fromLocal8Bit(testsupport::readAll(errFile)), QStringLiteral("shown 聊天\n"));
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// QDesktopServices calls the handler's slot by name, which is why this class has Q_OBJECT and why
// the file includes its moc output.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

TEST(CommonServices, OpenUrlOpensOnlyWebAddresses)
{
    UrlCatcher catcher;
    const char *schemes[] = {"http", "https", "file", "javascript", "ftp", "smb"};
    // Handlers for all six schemes catch anything OpenUrl passes on, including the schemes it
    // should refuse, so the count of caught URLs shows what got through.
    for (const char *s : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(s), &catcher, "open");

    EXPECT_TRUE(OpenUrl(QStringLiteral("http://127.0.0.1:7480/pay?agentID=12")));
    EXPECT_TRUE(OpenUrl(QStringLiteral("HTTPS://site.test/help")));
    for (const char *refused : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://site.test/",
                                "smb://host/share", "", "not a url"})
        EXPECT_FALSE(OpenUrl(QString::fromLatin1(refused))) << refused;

    // The handlers are removed before the assertions, so an ASSERT that returns early cannot leave
    // them installed for later tests.
    for (const char *s : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));

    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("http://127.0.0.1:7480/pay?agentID=12")));
    // Only the host of the upper-case HTTPS address is compared.
    EXPECT_EQ(catcher.opened[1].host(), QStringLiteral("site.test"));
}

// ---------------------------------------------------------------------------------------------------------

TEST(CommonServices, ShortenTextCountsGbkBytes)
{
    // N counts GBK bytes. Text shorter than N is kept. Otherwise the text is cut at the first
    // character boundary at or after N-3 bytes and "..." is appended. For han13 with N 24, 21
    // bytes falls inside a character, so 11 characters are kept, making 22 bytes and 25 with the
    // dots.
    const QString ascii20 = QStringLiteral("abcdefghijklmnopqrst");
    const QString mixed = QStringLiteral("0123456789abcdef中文字"); // 16 single bytes, then lead bytes at 17
    const QString han13 = QStringLiteral("快捷回复的文字内容真的很长"); // 13 characters, 26 bytes
    struct Case
    {
        QString text;
        int n;
        QString expected;
    };
    // "abc" with N 3 is not shorter than N, and its cut point of 0 leaves only the dots.
    const Case cases[] = {
        {ascii20, 20, ascii20.left(17) + "..."},             // 20 bytes, N 20: 17 bytes and "..."
        {ascii20, 21, ascii20},                              // shorter than N: unchanged
        {mixed, 20, mixed.left(17) + "..."},                 // 18 bytes (never half a character) and "..."
        {han13, 24, han13.left(11) + "..."},                 // 22 bytes: the first boundary at or after 21
        {han13, 27, han13},
        {QString(), 1, QString()},
        {QStringLiteral("abc"), 3, QStringLiteral("...")},
    };
    for (const Case &c : cases) {
        const QString got = ShortenText(c.text, c.n);
        EXPECT_EQ(got, c.expected) << qPrintable(c.text) << " " << c.n;
        if (got != c.text) {
            // The result is N bytes long, or N+1 when a two-byte character straddles N-3.
            const int len = gbk::byteLength(got);
            EXPECT_TRUE(len == c.n || len == c.n + 1) << len;
        }
    }
    // Characters the code page lacks count as one byte each and are kept as they are.
    const QString emoji = QString(QStringLiteral("\U0001F600")).repeated(12);
    // Each emoji counts as one byte although it is two UTF-16 units. Twelve against N 10 cut at 7,
    // and "..." follows.
    EXPECT_EQ(ShortenText(emoji, 10), QString(QStringLiteral("\U0001F600")).repeated(7) + "...");
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// A transparent image with opaque rows [top, bottom].
QImage argbRows(int w, int h, int top, int bottom)
{
    // Each opaque row holds one pixel at column w/2. A top greater than bottom leaves the image
    // fully transparent.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = top; y <= bottom; ++y)
        img.setPixel(w / 2, y, qRgba(0, 0, 0, 255));
    return img;
}

} // namespace

TEST(CommonServices, CursorImageRows)
{
    // A single pixel with alpha 1 on row 20 still counts, giving rows 0 to 20, which is 21.
    QImage faint = argbRows(32, 32, 0, -1);
    faint.setPixel(3, 20, qRgba(255, 255, 255, 1)); // barely visible still draws

    // A one-bit image whose color 1 is set at (31, 15), so the drawn rows end at 15.
    QImage mono(32, 32, QImage::Format_MonoLSB);
    mono.setColorCount(2);
    mono.setColor(0, qRgb(255, 255, 255));
    mono.setColor(1, qRgb(0, 0, 0));
    mono.fill(0);
    mono.setPixel(31, 15, 1);

    struct Case
    {
        const char *what;
        QImage image;
        QPoint hot;
        int rows;
    };
    // The result is the rows from the hot spot's y down to the last drawn row, inclusive. Rows
    // 0-19 with hot y 4 give 16, and rows 10-12 with hot y 10 give 3. A hot spot below every drawn
    // row gives 0, and an image that draws nothing gives -1.
    const Case cases[] = {
        {"arrow from the top", argbRows(32, 32, 0, 19), {0, 0}, 20},
        {"hot spot inside", argbRows(32, 32, 0, 19), {5, 4}, 16},
        {"empty rows above", argbRows(32, 32, 10, 12), {0, 10}, 3},
        {"hot spot below the image", argbRows(32, 32, 0, 5), {0, 20}, 0},
        {"faint pixel", faint, {0, 0}, 21},
        {"one-bit mask", mono, {0, 0}, 16},
        {"opaque image", QImage(16, 24, QImage::Format_RGB32), {8, 8}, 16},
        {"draws nothing", argbRows(32, 32, 0, -1), {0, 0}, -1},
        {"null image", QImage(), {0, 0}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CursorImageRows(c.image, c.hot), c.rows) << c.what;
}

TEST(CommonServices, CursorHeightFromTheCurrentCursor)
{
    // A picture cursor.
    QGuiApplication::setOverrideCursor(QCursor(QPixmap::fromImage(argbRows(32, 32, 2, 17)), 1, 3));
    EXPECT_EQ(CursorHeight(), 15);
    QGuiApplication::restoreOverrideCursor();

    // A bitmap cursor: its mask decides; a mask that draws nothing leaves the bitmap.
    auto column = [](int lastRow) {
        QBitmap b(32, 32);
        b.fill(Qt::color0);
        if (lastRow >= 0) {
            QPainter p(&b);
            p.setPen(Qt::color1);
            p.drawLine(4, 0, 4, lastRow);
        }
        return b;
    };
    // The mask column reaches row 11 with hot y 0, giving 12, while the bitmap's row 19 is
    // ignored.
    QGuiApplication::setOverrideCursor(QCursor(column(19), column(11), 0, 0));
    EXPECT_EQ(CursorHeight(), 12);
    QGuiApplication::restoreOverrideCursor();
    // An empty mask falls back to the bitmap: rows 0 to 7 with hot y 2 give 6.
    QGuiApplication::setOverrideCursor(QCursor(column(7), column(-1), 0, 2));
    EXPECT_EQ(CursorHeight(), 6);
    QGuiApplication::restoreOverrideCursor();

    // A standard shape, whose image the windowing system keeps: the system's cursor size.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    EXPECT_EQ(CursorHeight(), SystemCursorHeight());
    QGuiApplication::restoreOverrideCursor();
}

TEST(CommonServices, SystemCursorHeight)
{
    struct Case
    {
        std::optional<QByteArray> env;
        int height;
    };
    // A positive number such as 48 is taken as it is. Unset, non-numeric, zero, negative and
    // 100000 all fall back to DefaultCursorHeight, so some upper bound lies between those two
    // values.
    const Case cases[] = {
        {std::nullopt, DefaultCursorHeight}, {QByteArray("48"), 48},  {QByteArray("abc"), DefaultCursorHeight},
        {QByteArray("0"), DefaultCursorHeight}, {QByteArray("-24"), DefaultCursorHeight},
        {QByteArray("100000"), DefaultCursorHeight},
    };
    for (const Case &c : cases) {
        // EnvGuard with nullopt unsets the variable, and each guard restores the old value at the
        // end of its loop pass.
        const EnvGuard g("XCURSOR_SIZE", c.env);
        EXPECT_EQ(SystemCursorHeight(), c.height) << (c.env ? c.env->constData() : "unset");
    }
}

#include "test_CommonServices.moc"

TEST(FillWebUrl, FillsPlaceholdersInOrderAndKeepsEverythingElse)
{
    struct Case { const char *format; QStringList args; const char *expect; };
    // Each %s or %d takes the next argument in order. Any other '%' sequence stays as written, and
    // placeholders left over when the arguments run out also stay.
    const Case cases[] = {
        {"http://h/hall?uid=%s&key=%s", {"10001", "abc"}, "http://h/hall?uid=10001&key=abc"},
        {"http://h/register?kind=%d&promo=%d", {"2", "0"}, "http://h/register?kind=2&promo=0"},
        {"http://h/a%20b?x=%s", {"1"}, "http://h/a%20b?x=1"},      // an escape stays an escape
        {"http://h/?a=%s&b=%s&c=%s", {"1"}, "http://h/?a=1&b=%s&c=%s"}, // missing arguments leave the rest
        {"http://h/%n%p%", {"1"}, "http://h/%n%p%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FillWebUrl(QString::fromLatin1(c.format), c.args), QString::fromLatin1(c.expect)) << c.format;
}

TEST(CommonServices, ToolTipsShowOutsideTextAsItIs)
{
    // Text that looks like markup is shown as typed; nothing in it is loaded or interpreted.
    for (const QString &text : {QStringLiteral("<img src=\"/dev/zero\">小王"), QStringLiteral("a & b <b>c</b>"),
                                QStringLiteral("普通昵称(10001)")}) {
        // The tip must be escaped so that parsing it as HTML gives back the original text. No
        // literal "<img" remains, so nothing is loaded.
        const QString tip = PlainToolTip(text);
        EXPECT_FALSE(tip.contains(QLatin1String("<img"))) << qPrintable(tip);
        QTextDocument doc;
        doc.setHtml(tip);
        EXPECT_EQ(doc.toPlainText(), text);
    }
    EXPECT_TRUE(PlainToolTip(QString()).isEmpty()) << "no tip at all";
}

// The browser launcher tells the user (with the address) when the desktop's opener fails, and stays quiet
// when it succeeds or keeps running with a browser in the foreground.
TEST(BrowserLauncher, TellsTheUserWhenNoBrowserOpened)
{
    QTemporaryDir dir;
    const QString running = dir.filePath(QStringLiteral("opener"));
    {
        QFile f(running);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This opener is still running when the launcher's time argument of 1000 runs out. That
        // case is expected to count as opened, so its later exit code of 1 raises no failure.
        f.write("#!/bin/sh\nsleep 3\nexit 1\n"); // a browser in the foreground; its end does not count
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:7480/help?x=1&y=%E4%B8%AD"));
    struct Case
    {
        QString opener;
        bool fails;
    } cases[] = {{"false", true}, {"/nonexistent/xdg-open", true}, {"true", false}, {running, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opener.toStdString());
        TBrowserLauncher launcher(nullptr, c.opener, 1000);
        QSignalSpy failed(&launcher, &TBrowserLauncher::Failed);
        launcher.open(url);
        if (!c.fails) {
            // Waiting 2000 covers the launcher's 1000 argument, so a late Failed signal would
            // still be seen.
            QTest::qWait(2000);
            EXPECT_TRUE(failed.isEmpty());
            continue;
        }
        ASSERT_TRUE(failed.wait(5000));
        EXPECT_EQ(failed.first().at(0).toUrl(), url);
        // Only a visible box is taken. The box of an earlier case was closed, so it is skipped.
        QMessageBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                box = b;
        ASSERT_TRUE(box);
        // The box must quote the fully encoded address and show it as plain text, so the address
        // is displayed and not interpreted.
        EXPECT_TRUE(box->text().contains(url.toString(QUrl::FullyEncoded)));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->close();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Font file pages given back

namespace {

// Resident kilobytes of the mapping that starts at `start`, from /proc/self/smaps; -1 when there is none.
qint64 residentKb(const void *start)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    // smaps starts each mapping's block with its start address in lower-case hex and a '-'. The
    // first Rss line after that header belongs to the mapping, and its value is in kilobytes.
    const QByteArray head = QByteArray::number(quintptr(start), 16) + '-';
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.startsWith(head))
            inside = true;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// Only read-only mappings of font files are given back: a file of another kind, or a private mapping the
// process has written to (whose pages are its own data, not the file's), keeps its pages and contents.
TEST(DropFontFilePages, GivesBackReadOnlyFontMappingsOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 64 KiB per file. Reading one byte every 4096 bytes makes the pages resident before the drop,
    // and volatile keeps those reads from being optimised away.
    constexpr qsizetype size = 64 * 1024;
    struct Case
    {
        const char *name;
        bool writable;
        bool dropped;
    } cases[] = {{"face.ttc", false, true},      {"Face Bold.TTF", false, true}, {"face.otf", false, true},
                 {"notes.txt", false, false},    {"face.ttf", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(QByteArray(size, 'f')), size);
        file.flush();
        const int prot = PROT_READ | (c.writable ? PROT_WRITE : 0);
        auto *p = static_cast<char *>(mmap(nullptr, size, prot, MAP_PRIVATE, file.handle(), 0));
        ASSERT_NE(p, MAP_FAILED);
        volatile char sum = 0;
        for (qsizetype i = 0; i < size; i += 4096)
            sum = sum + p[i];
        if (c.writable)
            p[100] = 'w'; // the process's own copy of that page
        ASSERT_GT(residentKb(p), 0);
        DropFontFilePages();
        if (c.dropped)
            EXPECT_EQ(residentKb(p), 0);
        else
            EXPECT_GT(residentKb(p), 0);
        // Whatever was given back reads again from the file, and the written page keeps what was written.
        EXPECT_EQ(p[0], 'f');
        EXPECT_EQ(p[size - 1], 'f');
        EXPECT_EQ(p[100], c.writable ? 'w' : 'f');
        munmap(p, size);
    }
}

// After the pages of the real font files are given back, the glyph outlines read from them again are the
// same as before.
TEST(DropFontFilePages, OutlinesReadAgainAreTheSame)
{
    // The fonts are mapped and the outline path is built before the drop, so the comparison uses
    // glyphs already read from the mapped files.
    MapChineseFonts();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(40);
    const QString text = QStringLiteral("欢迎您，室主小王！祝您聊天愉快 Quilvane 10004");
    QPainterPath before;
    before.addText(0, 40, font, text);
    bool mapped = false;
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    for (const QByteArray &line : maps.readAll().split('\n'))
        mapped = mapped || line.endsWith(".ttc") || line.endsWith(".ttf") || line.endsWith(".otf");
    // Without a mapped font file there is nothing to give back, so the comparison would prove
    // nothing.
    if (!mapped)
        GTEST_SKIP() << "no font file is mapped";
    // More than 100 elements shows that real outlines were drawn and not an empty fallback.
    ASSERT_GT(before.elementCount(), 100);
    DropFontFilePages();
    QPainterPath after;
    after.addText(0, 40, font, text);
    // The element count and then every point must match exactly after the pages are read back.
    ASSERT_EQ(after.elementCount(), before.elementCount());
    for (int i = 0; i < before.elementCount(); ++i)
        ASSERT_EQ(QPointF(after.elementAt(i)), QPointF(before.elementAt(i))) << "element " << i;
}
