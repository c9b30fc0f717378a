#pragma once
// INI files with the semantics of Windows private profiles: GBK text, section and key names compared
// without regard to case (the first match wins), a missing key reads as the caller's default, a write keeps
// every other line of the file in its order, creates the file when it is missing and ends lines with CR LF.
// The file is read at every call, as the profile functions do, so two objects on one file stay coherent.
// A broken or binary file never fails a read: lines that are neither a section header nor key=value are
// carried through untouched and otherwise ignored.
#include <QString>
#include <QStringList>

class IniFile
{
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Decimal (optionally signed), "0x"/"$" hexadecimal; anything else gives def.
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    // Key names of a section in file order (first occurrence of each).
    QStringList keys(const QString &section) const;
    // "key=value" lines of a section in file order.
    QStringList sectionValues(const QString &section) const;

    bool eraseSection(const QString &section);
    bool deleteKey(const QString &section, const QString &key);

    // Largest file read; anything beyond is ignored so that a huge or hostile file cannot exhaust memory.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    QStringList loadLines() const;
    bool saveLines(const QStringList &lines) const;

    QString m_path;
};
