#pragma once
// The text files of the installation: the word filter list, the login server list, the web address table
// and the HTML pages of the resource library.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class IniFile;

namespace installfiles {

// Words of Filter.txt, in file order.
QStringList filterWords();
// Filter.txt: GBK, one word per line, CR LF.
QByteArray filterFile();
// loginsl.dat: the bundled platform's login service on loopback, written through IniFile.
QByteArray loginServersFile(QString *error = nullptr);
// WebUrl.ini: the built-in web address table (bases Url0..Url2, paths Path3..Path15 relative to their base).
QByteArray webUrlFile(QString *error = nullptr);
// ChatRoom.version: the version of this build as the program's version resource.
QByteArray versionFile();
// An INI file that starts with the header lines and is filled through IniFile in a scratch folder; its bytes,
// or nothing with `error` set when it cannot be built.
QByteArray buildIni(const QByteArray &header, const std::function<bool(IniFile &)> &fill, QString *error);
// An HTML page stored as GBK; its text declares charset gbk.
QByteArray gbkPage(const QString &html);

} // namespace installfiles
