// INI files: any file content (broken, binary, huge lines) is read without failing, and a write keeps its
// promises on top of it: the value reads back, the other sections read as before, the file's other lines
// stay, the first of several equal names is the one that is read and written.
#include "FuzzSupport.h"

#include "Gbk.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace {

// The file lives in memory where the system has a memory file system: a write syncs the file to disk,
// which on a disk takes longer than everything else an input does.
QString filePath()
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/qv-fuzz-ini-XXXXXX")
                                                                               : QDir::tempPath() + QStringLiteral("/qv-fuzz-ini-XXXXXX"));
    return dir.filePath(QStringLiteral("fuzz.ini"));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QV_FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QV_FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// What reading gives for a value written: one line (line breaks and NUL as blanks), blanks around it and
// one pair of enclosing quotes dropped, characters GBK cannot write as '?'.
QString readForm(const QString &value)
{
    QString v = gbk::decode(gbk::encode(value));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    v.replace(QChar(0), QLatin1Char(' '));
    v = v.trimmed();
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                          || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    return v;
}

// A section or key name a caller would use: no line break, no '=' or ']' and no leading '[' or ';', not
// blank, and written the same by GBK (the names of the program's files are ASCII or Chinese).
QString name(FuzzedDataProvider &fdp)
{
    QString n = qvfuzz::alphabetText(fdp, 6, QStringLiteral("xyzXYZ.-"));
    if (n.trimmed().isEmpty())
        n = QStringLiteral("k") + n;
    return n;
}

// How many "key=value" lines of a section's listing are entries of the key.
int entriesOf(const QStringList &values, const QString &key)
{
    int n = 0;
    for (const QString &v : values)
        if (v.left(v.indexOf(QLatin1Char('='))).compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const QString section = name(fdp);
    const QString key = name(fdp);
    const QString value = fdp.ConsumeBool() ? qvfuzz::typedText(fdp, 40) : qvfuzz::anyText(fdp, 20);
    const int op = fdp.ConsumeIntegralInRange<int>(0, 3);
    const QByteArray content = qvfuzz::remainingBytes(fdp);

    const QString path = filePath();
    writeFile(path, content);
    IniFile ini(path);

    // Reading never fails, and the listings agree with each other.
    // Every call reads the file again: a few sections are looked at closely, so that a file of a thousand
    // one-line sections does not make each input take seconds.
    const QStringList sections = ini.sections().mid(0, 12);
    QHash<QString, QStringList> before;
    for (const QString &s : sections) {
        QV_FUZZ_CHECK(ini.sectionExists(s));
        const QStringList keys = ini.keys(s).mid(0, 12);
        const QStringList values = ini.sectionValues(s);
        QV_FUZZ_CHECK(values.size() >= keys.size());
        for (const QString &k : keys) {
            QV_FUZZ_CHECK(ini.valueExists(s, k));
            const QString v = ini.readString(s, k, QStringLiteral("\x01missing"));
            QV_FUZZ_CHECK(v != QStringLiteral("\x01missing"), "a listed key has a value");
            QV_FUZZ_CHECK(values.contains(k + QLatin1Char('=') + v, Qt::CaseInsensitive), "the first entry of a key is read");
        }
        before.insert(s.toCaseFolded(), values);
        ini.readInteger(s, keys.value(0, s), 0);
        ini.readBool(s, keys.value(0, s), true);
    }
    const bool hadSection = ini.sectionExists(section);
    const QString folded = section.trimmed().toCaseFolded();

    switch (op) {
    case 0:
    case 1: {
        QV_FUZZ_CHECK(ini.writeString(section, key, value));
        const QString back = ini.readString(section, key, QStringLiteral("\x01missing"));
        QV_FUZZ_CHECK(back == readForm(value), "a written value reads back",
                      QStringLiteral("[%1] %2=%3, read \"%4\"").arg(section, key, value, back));
        const int number = fdp.ConsumeIntegral<int>();
        QV_FUZZ_CHECK(ini.writeInteger(section, key, number) && ini.readInteger(section, key, ~number) == number);
        QV_FUZZ_CHECK(ini.writeBool(section, key, number & 1) && ini.readBool(section, key, !(number & 1)) == bool(number & 1));
        const QByteArray bytes = fileBytes(path);
        QV_FUZZ_CHECK(bytes.endsWith("\r\n"), "lines end with CR LF");
        break;
    }
    case 2: {
        const int entries = entriesOf(ini.sectionValues(section), key);
        QV_FUZZ_CHECK(ini.deleteKey(section, key));
        QV_FUZZ_CHECK(entriesOf(ini.sectionValues(section), key) == qMax(0, entries - 1), "one entry of the key is gone");
        if (entries == 0)
            QV_FUZZ_CHECK(fileBytes(path) == content, "deleting a missing key changes nothing");
        break;
    }
    default:
        QV_FUZZ_CHECK(ini.eraseSection(section));
        break;
    }
    // Every other section reads as before (sections of the name written to are left out, and so are names
    // that did not survive the rewrite as lines).
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == folded || it.key().contains(QChar(0xfffd)))
            continue;
        bool rewrittenLine = false;
        for (const QString &v : it.value())
            rewrittenLine |= v.contains(QChar(0xfffd));
        if (rewrittenLine)
            continue;
        QV_FUZZ_CHECK(ini.sectionValues(it.key()) == it.value(), "other sections are kept", it.key());
    }
    if (op >= 2 && !hadSection)
        QV_FUZZ_CHECK(fileBytes(path) == content, "removing from a missing section changes nothing");
    return 0;
}
