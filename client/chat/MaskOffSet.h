#pragma once
// The user's message blocking switches: twelve kinds of room messages that can be blocked, stored in
// section "MaskOff" of the user's Config.dat and offered as a tickable menu.
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class QMenu;
class QAction;

class TMaskOffSet : public QObject
{
    Q_OBJECT
public:
    static constexpr int Count = 12;

    explicit TMaskOffSet(QObject *parent = nullptr);

    void SetFileName(const QString &path);
    const QString &FileName() const { return m_fileName; }
    // Reads the switches, then writes all twelve back so the file holds every key.
    void LoadOptions();
    void SaveOptions() const;

    // The index is taken modulo 128; 12 and above are never masked and cannot be set.
    bool IsMasked(int index) const;
    void SetMasked(int index, bool value);

    // Fills the menu with the twelve tickable items (clearing it first) and remembers it.
    void BuildMenu(QMenu *menu);

    static QString KeyName(int index);
    static QString Caption(int index);

private:
    void menuItemTriggered(QAction *action);

    std::array<bool, Count> m_switches{};
    QString m_fileName;
    QPointer<QMenu> m_menu;
};

// The process-wide instance created at start-up.
extern TMaskOffSet *gMaskOffSet;
