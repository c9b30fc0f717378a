#include "IniFile.h"

#include "Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

struct ParsedLine
{
    enum Kind { Other, Section, Entry } kind = Other;
    QString name;  // section name or key, trimmed
    QString value; // value, trimmed
};

ParsedLine parseLine(const QString &raw)
{
    ParsedLine p;
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
        int close = line.indexOf(QLatin1Char(']'));
        p.kind = ParsedLine::Section;
        p.name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
        return p;
    }
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
        return p;
    int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return p;
    p.kind = ParsedLine::Entry;
    p.name = line.left(eq).trimmed();
    p.value = line.mid(eq + 1).trimmed();
    // The profile functions strip one pair of enclosing quotes.
    if (p.value.size() >= 2 && ((p.value.startsWith(QLatin1Char('"')) && p.value.endsWith(QLatin1Char('"')))
                                || (p.value.startsWith(QLatin1Char('\'')) && p.value.endsWith(QLatin1Char('\'')))))
        p.value = p.value.mid(1, p.value.size() - 2);
    return p;
}

// Names are compared as they stand in the file: trimmed (a write trims them too) and without regard to case.
bool sameName(const QString &a, const QString &b)
{
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

// Index range [begin, end) of the lines that belong to the first section of that name (header excluded);
// begin is -1 when the section does not exist.
struct SectionRange
{
    int header = -1;
    int begin = -1;
    int end = -1;
};

SectionRange findSection(const QStringList &lines, const QString &section)
{
    SectionRange r;
    for (int i = 0; i < lines.size(); ++i) {
        ParsedLine p = parseLine(lines.at(i));
        if (p.kind != ParsedLine::Section)
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (sameName(p.name, section)) {
            r.header = i;
            r.begin = i + 1;
        }
    }
    if (r.header >= 0)
        r.end = int(lines.size());
    return r;
}

// A name or value kept on its one line: line breaks, and NUL bytes that a read takes for line breaks,
// become blanks.
QString sanitize(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QChar(0), QLatin1Char(' '));
    return out;
}

bool parseInt(const QString &text, int &out)
{
    QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok || v < INT_MIN || v > qlonglong(UINT_MAX))
        return false;
    out = int(v); // hexadecimal values up to 0xFFFFFFFF wrap as they do in a 32-bit integer
    return true;
}

} // namespace

IniFile::IniFile(const QString &path)
    : m_path(path)
{
}

QStringList IniFile::loadLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Read what the file holds: a read of the largest size would allocate twice that much for every call,
    // whatever the file's size. A file that reports no size (an empty or a special file) is read in pieces.
    QByteArray data;
    const qint64 size = f.size();
    if (size > 0) {
        data = f.read(qMin(size, MaxFileSize));
    } else {
        while (data.size() < MaxFileSize) {
            const QByteArray piece = f.read(qMin<qint64>(64 * 1024, MaxFileSize - data.size()));
            if (piece.isEmpty())
                break;
            data += piece;
        }
    }
    // NUL bytes would end a C string on the other side; treat them as line breaks of a broken file.
    data.replace('\0', '\n');
    QString text = gbk::decode(data);
    // Split on CR LF, LF or a lone CR.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IniFile::saveLines(const QStringList &lines) const
{
    QFileInfo fi(m_path);
    if (!fi.absoluteDir().exists() && !QDir().mkpath(fi.absolutePath()))
        return false;
    QByteArray out;
    for (const QString &l : lines) {
        out += gbk::encode(l);
        out += "\r\n";
    }
    // Write a new file beside the old one and rename it over, so a failure never leaves half a file.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const QStringList lines = loadLines();
    SectionRange r = findSection(lines, section);
    if (r.header < 0)
        return def;
    for (int i = r.begin; i < r.end; ++i) {
        ParsedLine p = parseLine(lines.at(i));
        if (p.kind == ParsedLine::Entry && sameName(p.name, key))
            return p.value;
    }
    return def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int v = 0;
    return parseInt(readString(section, key, QString()), v) ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return false;
    QStringList lines = loadLines();
    const QString entry = sanitize(key.trimmed()) + QLatin1Char('=') + sanitize(value);
    SectionRange r = findSection(lines, section);
    if (r.header < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + sanitize(section.trimmed()) + QLatin1Char(']'));
        lines.append(entry);
        return saveLines(lines);
    }
    int lastContent = r.header;
    for (int i = r.begin; i < r.end; ++i) {
        ParsedLine p = parseLine(lines.at(i));
        if (p.kind == ParsedLine::Entry && sameName(p.name, key)) {
            // Keep the key's spelling as it stands in the file.
            QString raw = lines.at(i);
            lines[i] = raw.left(raw.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + sanitize(value);
            return saveLines(lines);
        }
        if (!lines.at(i).trimmed().isEmpty())
            lastContent = i;
    }
    lines.insert(lastContent + 1, entry);
    return saveLines(lines);
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(loadLines(), section).header >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const QStringList lines = loadLines();
    SectionRange r = findSection(lines, section);
    for (int i = r.begin; r.header >= 0 && i < r.end; ++i) {
        ParsedLine p = parseLine(lines.at(i));
        if (p.kind == ParsedLine::Entry && sameName(p.name, key))
            return true;
    }
    return false;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString &l : loadLines()) {
        ParsedLine p = parseLine(l);
        if (p.kind == ParsedLine::Section && !out.contains(p.name, Qt::CaseInsensitive))
            out.append(p.name);
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const QStringList lines = loadLines();
    SectionRange r = findSection(lines, section);
    for (int i = r.begin; r.header >= 0 && i < r.end; ++i) {
        ParsedLine p = parseLine(lines.at(i));
        if (p.kind == ParsedLine::Entry && !out.contains(p.name, Qt::CaseInsensitive))
            out.append(p.name);
    }
    return out;
}

QStringList IniFile::sectionValues(const QString &section) const
{
    QStringList out;
    const QStringList lines = loadLines();
    SectionRange r = findSection(lines, section);
    for (int i = r.begin; r.header >= 0 && i < r.end; ++i) {
        ParsedLine p = parseLine(lines.at(i));
        if (p.kind == ParsedLine::Entry)
            out.append(p.name + QLatin1Char('=') + p.value);
    }
    return out;
}

bool IniFile::eraseSection(const QString &section)
{
    QStringList lines = loadLines();
    SectionRange r = findSection(lines, section);
    if (r.header < 0)
        return true;
    lines.erase(lines.begin() + r.header, lines.begin() + r.end);
    return saveLines(lines);
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    QStringList lines = loadLines();
    SectionRange r = findSection(lines, section);
    for (int i = r.begin; r.header >= 0 && i < r.end; ++i) {
        ParsedLine p = parseLine(lines.at(i));
        if (p.kind == ParsedLine::Entry && sameName(p.name, key)) {
            lines.removeAt(i);
            return saveLines(lines);
        }
    }
    return true;
}
