// Pictures of the gift windows (not a test), over the installation's catalogues and skin: the gift panel with
// a recipient and balances, the group gift dialog with users ticked, the cheque dialog with its hint, the
// "赠言" and "仙女散花" choosers, and the my-gifts window. Each is written as <prefix>-<name>.png.
//   gift_screenshot [prefix]
#include "CommonServices.h"
#include "GiftChooserDialog.h"
#include "GiftPanel.h"
#include "GiftStatistic.h"
#include "GiftXianNvFrom.h"
#include "GiveChequeForm.h"
#include "GiveGroupGiftForm.h"
#include "MyGiftForm.h"
#include "UserListRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>

namespace {

// Shows the widget and runs the event loop before grabbing it, so the saved PNG has the laid-out,
// painted state. It prints whether the file was written and returns the result, which the caller
// folds into the exit code.
bool save(QWidget *w, const QString &prefix, const char *name)
{
    w->show();
    // Several passes give queued show, layout and paint events a chance to run, because events
    // posted while one batch is handled only run in a later pass.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString path = prefix + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png");
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With no argument the files are named gifts-panel.png, gifts-groupgift.png and so on.
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gifts");
    MapChineseFonts();
    // The skin's stylesheet is applied only if the file opens; otherwise the windows are drawn in
    // the default Qt style.
    QFile skin(QStringLiteral(QV_PROGRAM_DIR "/SkinRes/Default/skin1.skn"));
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));
    const QString folder = QStringLiteral(QV_PROGRAM_DIR "/GiftItem/");
    TGiftInfoManager main(folder + QStringLiteral("gift.xml"));
    main.LoadCatalogue(main.fileName());
    // Without a catalogue there is nothing to draw, so the program stops with exit code 1 before
    // any window is made.
    if (main.gifts.isEmpty()) {
        std::fprintf(stderr, "no gifts in %s\n", qPrintable(main.fileName()));
        return 1;
    }

    // The results are combined with &=, so one failed write still lets every later picture be
    // attempted, while the exit code becomes 1.
    bool ok = true;
    TGiftPanel panel;
    panel.resize(262, 236);
    panel.LoadGifts(1, QString(), main.pictures, main.gifts, folder);
    panel.AddRecipient(10003, QStringLiteral("房间管理"));
    panel.SetBalance(48800, 2000);
    // Selecting the second gift of the first tab makes the picture show a highlighted cell.
    panel.lvGift[0]->setCurrentRow(1);
    ok &= save(&panel, prefix, "panel");
    // Tab 5 is the "幸运" tab, as test_GiftDialogs checks, so the second panel picture shows the
    // lucky gifts.
    panel.pcGift->setCurrentIndex(5);
    ok &= save(&panel, prefix, "panel-lucky");

    TUserListState users;
    users.AddUser(10004, QStringLiteral("房主老张"), 50, 1060, 0, 0, 4, true, false, false, -1);
    users.AddUser(10003, QStringLiteral("房间管理"), 30, 0, 0, 1, 3, false, false, false, -1);
    users.AddUser(10006, QStringLiteral("主持小李"), 1, 2010, 2017, 0, 6, true, false, false, -1);
    users.AddUser(10002, QStringLiteral("VIP会员"), 1, 1010, 0, 0, 2, false, false, false, -1);
    users.AddUser(10001, QStringLiteral("演示用户"), 1, 100, 0, 0, 1, false, false, false, -1);
    TfrmGiveGroupGift group(main);
    group.OpenGroupGift(nullptr, users.UserList(), 48800);
    // The manager box ticks the managers, and toggling a row adds one more user, so the count
    // label and total show a mix of ticks.
    group.chkSelectManager->click();
    group.ToggleRow(2);
    group.cbbGiftCount->setEditText(QStringLiteral("520"));
    ok &= save(&group, prefix, "groupgift");

    TfrmGiveCheque cheque;
    cheque.ShowCheque(10003, 61, QStringLiteral("房间管理"));
    cheque.edtUserID->setText(QStringLiteral("10004"));
    // The confirmation ID 10004 differs from the recipient 10003, so OK keeps the dialog open with
    // its "请重新输入确认ID" hint, and that hint is what gets captured.
    cheque.btnOK->click();
    ok &= save(&cheque, prefix, "cheque");

    TfrmGiftAttachMessage attach(main);
    attach.ShowAttachMessage(10003, QStringLiteral("房间管理"));
    attach.edtMessage->setText(QStringLiteral("生日快乐，天天开心！"));
    ok &= save(&attach, prefix, "attachmessage");

    TfrmGiftXianNv fairy(main);
    fairy.ShowXianNv();
    ok &= save(&fairy, prefix, "xiannv");

    TGiftStatistic s;
    s.AddTransaction({10002, QStringLiteral("VIP会员"), 1, 0, QStringLiteral("玫瑰"), 99, 0, 990}, TGiftStatistic::Received);
    s.AddTransaction({10004, QStringLiteral("房主老张"), 62, 3, QStringLiteral("元宝"), 3, 0, 300}, TGiftStatistic::Received);
    // The sent record has a negative amount; the my-gifts table shows sent amounts without a sign.
    s.AddTransaction({10004, QStringLiteral("房主老张"), 105, 0, QStringLiteral("跑车"), 1, -9999, 9999}, TGiftStatistic::Sent);
    TfrmMyGift mine;
    // Fill loads the tables from the statistic before the window is shown, so the picture has
    // rows.
    mine.Fill(s);
    mine.ShowMyGift();
    ok &= save(&mine, prefix, "mygift");
    return ok ? 0 : 1;
}
