#pragma once
// The seal dialog "盖章": the seal catalogue in five tabs by seal type ("鉴定", "称赞", "整蛊", "贵族",
// "专家鉴定"), each a read-only list of seal pictures. Pointing at a seal shows its name, price and time
// in a hint below the pointer; a left press on a seal raises OnStamp for the user the dialog was given, and
// the dialog stays open for further stamps. The room window creates it on first use, gives it the
// selected user and shows it without blocking; it never calls the engine itself.
#include "Catalogues.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class THintWindow;

class TfrmSeal : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TypeCount = 5;
    static constexpr int CellWidth = 71;  // icon spacing of the lists
    static constexpr int CellHeight = 42;
    static constexpr int PictureLeft = 2; // where a seal's picture sits in its cell
    static constexpr int PictureTop = 3;
    enum Role { SealPositionRole = Qt::UserRole + 1, SealNumberRole };

    // Every seal of the list becomes an item of the tab of its Type (seals of other types are left out),
    // in list order; its picture is picture i of imgSeal for seal i of the list. Both must outlive the
    // dialog (they are the resource module's); null lists give empty tabs.
    TfrmSeal(const TSealList *seals, const TImageList *imgSeal, QWidget *parent = nullptr);
    ~TfrmSeal() override;

    // The user the seals are stamped on (the name cut to 31 characters).
    void SetUser(int account, const QString &name);
    int UserID() const { return m_account; }
    const QString &UserName() const { return m_name; }

    // Raised by a left press on a seal: the user's account, the seal number, the user's name.
    std::function<void(int account, int sealNumber, const QString &name)> OnStamp;

    QTabWidget *pcSeal = nullptr;
    QListWidget *lvSeal[TypeCount] = {};
    QLabel *lblUser = nullptr;
    THintWindow *HintWindow() const { return m_hint; }

    // The seal of an item, or null.
    const TSealInfo *SealOf(const QListWidgetItem *item) const;
    // The hint shown over a list's viewport point (empty over no item).
    QString HintAt(QListWidget *list, const QPoint &viewportPos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QListWidget *listOfViewport(QObject *viewport) const;

    const TSealList *m_seals;
    const TImageList *m_imgSeal;
    int m_account = 0;
    QString m_name;
    THintWindow *m_hint = nullptr;
};
