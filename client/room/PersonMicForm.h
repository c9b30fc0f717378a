#pragma once
// The dialog "我的私麦": the users watching the signed-in user's private microphone, one row each with a
// check box, and "断开" to disconnect the checked ones. The room window creates it on first use, fills it
// from its TPersonMicManage and refills it whenever a viewer connects or disconnects; the dialog never
// calls the engine, it raises OnCutViewer.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class TPersonMicManage;

class TfrmPersonMic : public QDialog
{
    Q_OBJECT
public:
    enum Column { ColAccount, ColName, ColRank, ColTime, ColumnCount };

    explicit TfrmPersonMic(QWidget *parent = nullptr);

    // Keeps the manager (it must outlive the dialog or be replaced) and refills the list from it.
    void ShowViewers(const TPersonMicManage *manager);
    // Refills the list from the kept manager. Rows that were checked stay checked while their viewer is
    // still listed.
    void RefreshViewers();

    // "断开": from the last row to the first, every checked row raises OnCutViewer with its account (when
    // it is above 0) and is removed. The viewer list itself changes only when the engine reports it.
    void btnCutClick();
    std::function<void(int account)> OnCutViewer;

    QLabel *lblViewers = nullptr;
    QTableWidget *lvViewers = nullptr;
    QPushButton *btnCut = nullptr;

private:
    const TPersonMicManage *m_manager = nullptr;
};
