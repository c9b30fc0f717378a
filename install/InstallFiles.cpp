/*
 * Produces the bytes of the data files written into the install folder: a GBK list of filter
 * words, login server and web address INI files, GBK web pages and a version file. The INI files
 * pass through buildIni, which lets IniFile write the values into a scratch file under a given
 * header and then reads the result back. Failures return an empty array and put a message in the
 * optional error string.
 */
#include "InstallFiles.h"

#include "Gbk.h"
#include "IniFile.h"
#include "VersionResource.h"
#include "WebUrls.h"

#include <QFile>
#include <QTemporaryDir>

namespace installfiles {

// Builds an INI file with IniFile in a scratch folder and returns its bytes: the file the program reads is
// then written in one piece by the caller.
QByteArray buildIni(const QByteArray &header, const std::function<bool(IniFile &)> &fill, QString *error)
{
    // The scratch folder is removed when `dir` goes out of scope, so the bytes must be read back
    // before returning.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error)
            *error = QStringLiteral("no scratch folder for an INI file");
        return {};
    }
    const QString path = dir.filePath(QStringLiteral("scratch.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(header) != header.size()) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return {};
        }
    }
    IniFile ini(path);
    if (!fill(ini)) {
        if (error)
            *error = QStringLiteral("cannot write the values of an INI file");
        return {};
    }
    // Reads back the header together with everything IniFile added, in the layout IniFile wrote
    // it.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read back %1").arg(path);
        return {};
    }
    return f.readAll();
}

QStringList filterWords()
{
    return {
        QStringLiteral("操你妈"),   QStringLiteral("他妈的"),   QStringLiteral("傻逼"),     QStringLiteral("王八蛋"),
        QStringLiteral("贱人"),     QStringLiteral("去死吧"),   QStringLiteral("代开发票"), QStringLiteral("办证刻章"),
        QStringLiteral("六合彩"),   QStringLiteral("赌博网站"), QStringLiteral("游戏外挂"), QStringLiteral("私服"),
        QStringLiteral("刷钻软件"), QStringLiteral("枪支弹药"),
    };
}

QByteArray filterFile()
{
    QByteArray out;
    // Every word, the last included, is followed by CRLF.
    for (const QString &w : filterWords())
        out += gbk::encode(w) + "\r\n";
    return out;
}

QByteArray loginServersFile(QString *error)
{
    return buildIni("; Login servers of the platform. ServerPort is shared by every server.\r\n",
                    [](IniFile &ini) {
                        // Writes one server on the loopback address at port 7400, with the port
                        // shared as the header says.
                        return ini.writeInteger(QStringLiteral("server"), QStringLiteral("ServerCount"), 1)
                               && ini.writeInteger(QStringLiteral("server"), QStringLiteral("ServerPort"), 7400)
                               && ini.writeString(QStringLiteral("server"), QStringLiteral("Server1"),
                                                  QStringLiteral("127.0.0.1"))
                               && ini.writeInteger(QStringLiteral("Other"), QStringLiteral("PromotionID"), 0);
                    },
                    error);
}

QByteArray webUrlFile(QString *error)
{
    // Holds this function's own message separately. When the lambda fails, buildIni sets its
    // general message first and this one then replaces it.
    QString problem;
    QByteArray out = buildIni(
        "; Web addresses of the platform. Url0, Url1 and Url2 are the main, mini and management sites;\r\n"
        "; every PathN is appended to the site it belongs to.\r\n",
        [&problem](IniFile &ini) {
            const QString section = QString::fromLatin1(WebUrlSection);
            for (int i = 0; i < WebUrlCount; ++i) {
                const QString url = DefaultWebUrl(i);
                QString value = url;
                if (i >= WebUrlBaseCount) {
                    const QString base = DefaultWebUrl(WebUrlBaseIndex(i));
                    if (base.isEmpty() || !url.startsWith(base)) {
                        problem = QStringLiteral("web address %1 (%2) does not start with its base").arg(i).arg(url);
                        return false;
                    }
                    // Stores only the part after the base. For example, a base of 10 characters
                    // and an address of 15 gives the last 5 characters.
                    value = url.mid(base.size());
                }
                if (!ini.writeString(section, WebUrlIniKey(i), value))
                    return false;
            }
            return true;
        },
        error);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return {};
    }
    return out;
}

QByteArray gbkPage(const QString &html)
{
    // Turning CRLF into LF before turning LF into CRLF keeps existing pairs from becoming CR CR
    // LF: "a\r\nb\nc" ends as "a\r\nb\r\nc".
    QString text = html;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return gbk::encode(text);
}

} // namespace installfiles

QByteArray installfiles::versionFile()
{
    // Joins the four version parts with dots. The result goes through toLatin1, which suits digits
    // and dots.
    const QString version = QStringLiteral("%1.%2.%3.%4").arg(QV_VERSION_MAJOR).arg(QV_VERSION_MINOR)
                                .arg(QV_VERSION_PATCH).arg(QV_VERSION_TWEAK);
    return QByteArray("; Version of the ChatRoom program in this folder.\r\n[") + VersionSection + "]\r\n" + VersionKey
        + "=" + version.toLatin1() + "\r\n";
}
