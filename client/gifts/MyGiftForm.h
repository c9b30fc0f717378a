#pragma once
// "我的礼物": the gifts the user received and sent in one room, with totals (filled from a room's gift
// statistics; the hall fills one from a closing room's statistics before that room is gone).
#include <QDialog>

class QPushButton;
class QTabWidget;
class QTableWidget;
class TGiftStatistic;

class TfrmMyGift : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMyGift(QWidget *parent = nullptr);

    // Clears and rebuilds both tables from the statistics (read during the call only).
    void Fill(const TGiftStatistic &statistic);
    // Shows the window; the sent tab comes first when there are sent gifts and no received ones.
    void ShowMyGift();

    QTabWidget *pcMyGift = nullptr;
    QTableWidget *lvReceived = nullptr; // "接收的礼物"
    QTableWidget *lvSent = nullptr;     // "送出的礼物"
    QPushButton *btnClose = nullptr;    // "关闭": a way out where no desktop frame is drawn

private:
    bool m_sentFirst = false;
};
