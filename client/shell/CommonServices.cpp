#include "CommonServices.h"

#include "PlatformTls.h"
#include "UserData.h"
#include "UserDataFolder.h"

#include "Gbk.h"
#include "IniFile.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkInterface>
#include <QPixmap>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

// ---------------------------------------------------------------------------------------------------------
// Program folder

namespace {

QString &programDirOverride()
{
    static QString dir;
    return dir;
}

QString withSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

} // namespace

QString ProgramDir()
{
    const QString &over = programDirOverride();
    if (!over.isEmpty())
        return over;
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return withSlash(dir);
}

QString PlatformTrustFile()
{
    return ProgramDir() + QLatin1String(platformtls::TrustFileName);
}

void SetProgramDir(const QString &dir)
{
    programDirOverride() = withSlash(dir);
}

bool ProgramDirOverridden()
{
    return !programDirOverride().isEmpty();
}

// ---------------------------------------------------------------------------------------------------------
// Web address table

QString GetWebUrl(int index)
{
    return WebUrlFrom(IniFile(ProgramDir() + QLatin1String(WebUrlFileName)), index);
}

// ---------------------------------------------------------------------------------------------------------
// Addresses

QString IpToText(quint32 addrNetworkOrder)
{
    // The value holds the four bytes in wire order, whatever the host's byte order.
    uchar b[4];
    std::memcpy(b, &addrNetworkOrder, 4);
    return QStringLiteral("%1.%2.%3.%4").arg(QString::number(b[0]), QString::number(b[1]), QString::number(b[2]), QString::number(b[3]));
}

quint32 HostToIp(const QString &host)
{
    const QString name = host.trimmed();
    if (name.isEmpty())
        return 0;
    QHostAddress literal;
    if (literal.setAddress(name)) {
        // An address in text is taken as it stands, never sent to the resolver.
        bool ok = false;
        const quint32 v = literal.toIPv4Address(&ok);
        return ok ? qToBigEndian(v) : 0;
    }
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return 0;
    for (const QHostAddress &a : info.addresses()) {
        bool ok = false;
        const quint32 v = a.toIPv4Address(&ok);
        if (ok)
            return qToBigEndian(v);
    }
    return 0;
}

QString ChooseMacAddress(const QList<QByteArray> &hardwareAddresses)
{
    for (const QByteArray &addr : hardwareAddresses) {
        // The first six bytes; a shorter address is padded with zeros (and so an empty one never qualifies).
        QByteArray six = addr.left(6);
        six.append(QByteArray(6 - six.size(), '\0'));
        QStringList parts;
        for (char c : six)
            parts << QStringLiteral("%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
        const QString text = parts.join(QLatin1Char('-'));
        if (text.contains(QLatin1String("00-50-56")) || text.contains(QLatin1String("00-53-45"))
            || text == QLatin1String("00-00-00-00-00-00"))
            continue;
        return text;
    }
    return {};
}

QString GetMacAddress()
{
    QList<QByteArray> addresses;
    for (const QNetworkInterface &nif : QNetworkInterface::allInterfaces()) {
        QString hw = nif.hardwareAddress();
        hw.remove(QLatin1Char(':'));
        hw.remove(QLatin1Char('-'));
        addresses << QByteArray::fromHex(hw.toLatin1());
    }
    return ChooseMacAddress(addresses);
}

// ---------------------------------------------------------------------------------------------------------
// Network kind

QString UserSettingsFile()
{
    const QString file = userdata::StandardDataFolder() + QLatin1String("ChatRoom.ini");
    if (!QFileInfo::exists(file)) {
        // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty() || QDir::isRelativePath(base))
            base = QDir::homePath() + QLatin1String("/.config");
        const QString old = withSlash(base) + QLatin1String("Quilvane/ChatRoom.ini");
        if (QFileInfo::exists(old) && QDir().mkpath(QFileInfo(file).absolutePath()) && QFile::copy(old, file))
            QFile::remove(old);
    }
    return file;
}

int ReadNetType()
{
    IniFile ini(UserSettingsFile());
    const QString section = QStringLiteral("ChatRoom");
    const QString key = QStringLiteral("NetType");
    if (ini.valueExists(section, key))
        return ini.readInteger(section, key, 0);
    ini.writeInteger(section, key, 0);
    return 0;
}

void WriteNetType(int value)
{
    IniFile ini(UserSettingsFile());
    ini.writeInteger(QStringLiteral("ChatRoom"), QStringLiteral("NetType"), value);
}

// ---------------------------------------------------------------------------------------------------------
// Log and debug output

QString LogFileName(const QDate &date)
{
    return QStringLiteral("Log/%1-%2.log").arg(QString::number(date.month()), QString::number(date.day()));
}

QString LogLine(const QDateTime &when, const QString &text)
{
    const QLocale loc = QLocale::system();
    const QString stamp = loc.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                          + loc.toString(when.time(), QLocale::LongFormat);
    // One call is one line: line breaks inside the text would let it forge further lines.
    QString body = text;
    body.replace(QLatin1Char('\r'), QLatin1Char(' '));
    body.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("[%1] %2").arg(stamp, body);
}

void WriteLog(const QString &text)
{
    try {
        const QDateTime now = QDateTime::currentDateTime();
        const QString dir = UserDataDir();
        if (!QFileInfo(dir + QLatin1String("Log")).isDir() && !QDir().mkpath(dir + QLatin1String("Log")))
            return;
        QFile f(dir + LogFileName(now.date()));
        // Append mode with one unbuffered write per line: lines of two writers never interleave.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        f.write(gbk::encode(LogLine(now, text)) + "\r\n");
        f.close();
    } catch (...) {
        // Logging never raises an error.
    }
}

bool DebugEnabled()
{
    return QFileInfo::exists(QStringLiteral("Debug.txt"));
}

void DebugLine(const QString &text)
{
    if (!DebugEnabled())
        return;
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// ---------------------------------------------------------------------------------------------------------
// Browser

bool OpenUrl(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    // Only web pages: the desktop's handler for other schemes (file, programs) is no place for an
    // address that came from a data file.
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(u);
}

// ---------------------------------------------------------------------------------------------------------
// Text

QString ShortenText(const QString &text, int maxBytes)
{
    if (gbk::byteLength(text) < maxBytes)
        return text;
    // Walk in characters of the code page (a double-byte character is one step of two bytes) while the
    // byte position is below maxBytes - 3; the characters passed are kept as they are.
    int pos = 0;
    qsizetype i = 0;
    while (i < text.size() && pos < maxBytes - 3) {
        const qsizetype n =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        pos += text.at(i).unicode() < 0x80 ? 1 : gbk::byteLength(text.mid(i, n));
        i += n;
    }
    return text.left(i) + QLatin1String("...");
}

// ---------------------------------------------------------------------------------------------------------
// Cursor

int CursorImageRows(const QImage &image, const QPoint &hotSpot)
{
    if (image.isNull())
        return -1;
    const bool oneBit = image.depth() == 1;
    const bool alpha = image.hasAlphaChannel();
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            bool drawn;
            if (oneBit)
                drawn = image.pixelIndex(x, y) != 0;
            else if (alpha)
                drawn = qAlpha(image.pixel(x, y)) != 0;
            else
                drawn = true; // an opaque image draws every pixel
            if (drawn)
                return qMax(0, y + 1 - hotSpot.y());
        }
    }
    return -1;
}

int SystemCursorHeight()
{
    // The X cursor theme's size when the session sets it, else the common 32-pixel cursor.
    bool ok = false;
    const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE", &ok);
    if (ok && size > 0 && size <= 512)
        return size;
    return DefaultCursorHeight;
}

int CursorHeight()
{
    QCursor cursor(Qt::ArrowCursor);
    if (const QCursor *over = QGuiApplication::overrideCursor()) {
        cursor = *over;
    } else if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (QWidget *w = QApplication::widgetAt(QCursor::pos()))
            cursor = w->cursor();
    }
    if (cursor.shape() == Qt::BitmapCursor) {
        const QPixmap pm = cursor.pixmap();
        if (!pm.isNull()) {
            // The hot spot is in device-independent pixels, the image in device pixels.
            const qreal dpr = pm.devicePixelRatio() > 0 ? pm.devicePixelRatio() : 1.0;
            const QPoint hot(qRound(cursor.hotSpot().x() * dpr), qRound(cursor.hotSpot().y() * dpr));
            const int rows = CursorImageRows(pm.toImage(), hot);
            if (rows >= 0)
                return qRound(rows / dpr);
        }
        // A two-bitmap cursor: the mask says which pixels are drawn; a mask drawing nothing leaves the
        // bitmap itself.
        int rows = CursorImageRows(cursor.mask().toImage(), cursor.hotSpot());
        if (rows < 0)
            rows = CursorImageRows(cursor.bitmap().toImage(), cursor.hotSpot());
        if (rows >= 0)
            return rows;
    }
    // Standard shapes come from the windowing system, whose images Qt does not hand out.
    return SystemCursorHeight();
}

QString FillWebUrl(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size() + 64);
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size()
            && (format.at(i + 1) == QLatin1Char('s') || format.at(i + 1) == QLatin1Char('d')) && next < args.size()) {
            out += args.at(next++);
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

QString ProgramVersionText()
{
    return IniFile(ProgramDir() + QLatin1String(VersionFileName))
        .readString(QLatin1String(VersionSection), QLatin1String(VersionKey))
        .trimmed();
}

void DropFontFilePages()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // "start-end perms offset dev inode path": only read-only mappings of font files.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || !f[1].startsWith("r-"))
            continue;
        const QByteArray path = f.mid(5).join(' ').toLower();
        if (!path.endsWith(".ttf") && !path.endsWith(".ttc") && !path.endsWith(".otf") && !path.endsWith(".otc"))
            continue;
        const QList<QByteArray> range = f[0].split('-');
        bool ok1 = false, ok2 = false;
        const quintptr start = range.value(0).toULongLong(&ok1, 16);
        const quintptr end = range.value(1).toULongLong(&ok2, 16);
        if (ok1 && ok2 && end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
    }
}

void ReturnFreedMemorySoon()
{
    static bool pending = false;
    if (pending || !QCoreApplication::instance())
        return;
    pending = true;
    QTimer::singleShot(500, QCoreApplication::instance(), [] {
        pending = false;
        malloc_trim(0);
        DropFontFilePages();
    });
}

void MapChineseFonts()
{
    const QStringList families = QFontDatabase::families();
    QStringList cjk;
    for (const char *candidate : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei", "AR PL UMing CN"})
        if (families.contains(QString::fromLatin1(candidate)))
            cjk.append(QString::fromLatin1(candidate));
    if (cjk.isEmpty())
        return;
    for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "黑体", "SimHei", "微软雅黑", "Microsoft YaHei"})
        QFont::insertSubstitutions(QString::fromUtf8(name), cjk);
    QFont base(QStringLiteral("宋体"));
    base.setPointSize(9);
    QApplication::setFont(base);
}

QString PlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // Escaped inside a tag, so that the tip is rich text whose only content is the text itself.
    return QStringLiteral("<span>%1</span>").arg(text.toHtmlEscaped());
}
