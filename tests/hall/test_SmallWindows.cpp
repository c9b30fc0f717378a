// The hall's small windows without a service: the points exchange and its three checks, the bank window's
// input rules, the exit box, the invisible-entry prompt and the about box.
#include "AboutForm.h"
#include "ExchangeMoneyForm.h"
#include "ExitMessagebox.h"
#include "HideLogon.h"
#include "PersonBankForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Clicks OK in every message box that shows up and records "caption|text|icon".
class BoxAnswerer
{
public:
    // One "caption|text|icon" entry per box answered, with the icon as its integer value.
    QStringList seen;
    // Polls every 10 ms, and the timer also fires inside modal loops. The "answered" property
    // stops a box still visible just after its click from being recorded or clicked twice.
    BoxAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                seen << QStringLiteral("%1|%2|%3").arg(box->windowTitle(), box->text()).arg(int(box->icon()));
                // Assumes every box has an Ok button.
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Runs `action` once the modal loop of `dialog` is up.
void whenShown(QWidget *dialog, std::function<void()> action)
{
    // Parentless, and deleted only through deleteLater once the dialog is visible. It stops before
    // running the action, so an action that opens a nested loop cannot fire it again.
    auto *t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, dialog, action] {
        if (dialog->isVisible()) {
            t->stop();
            t->deleteLater();
            action();
        }
    });
    t->start();
}

} // namespace

// Case by case the checks run in this order: a negative value first, then a value above the points
// held, then the minimum. "500" with 100 points gets the exceed message, not the minimum one. 1000
// itself passes, and a refused check returns 0 points.
TEST(ExchangeMoney, ChecksInTheirOrder)
{
    struct Case { const char *text; qint32 points; bool ok; qint32 value; const char *message; const char *caption; };
    const Case cases[] = {
        {"1000", 1500, true, 1000, "", ""},
        {"1500", 1500, true, 1500, "", ""},
        {"999", 1500, false, 0, "积分大于1000才能兑换！", "注意"},
        {"0", 1500, false, 0, "积分大于1000才能兑换！", "注意"},
        {"abc", 1500, false, 0, "积分大于1000才能兑换！", "注意"},       // not a number counts as 0
        {"99999999999", 1500, false, 0, "积分大于1000才能兑换！", "注意"}, // nor does one beyond 32 bits
        {"2000", 1500, false, 0, "兑换的积分不能超过现有礼品积分！", "兑换错误"},
        {"-5", 1500, false, 0, "兑换的礼品价值不能小于0！", "兑换错误"},
        {"-5", -10, false, 0, "兑换的礼品价值不能小于0！", "兑换错误"},  // the sign is checked first
        {"500", 100, false, 0, "兑换的积分不能超过现有礼品积分！", "兑换错误"},
    };
    for (const Case &c : cases) {
        const TExchangeCheck r = CheckExchange(QString::fromLatin1(c.text), c.points);
        EXPECT_EQ(r.Accepted, c.ok) << c.text;
        EXPECT_EQ(r.Points, c.value) << c.text;
        EXPECT_EQ(r.Message, QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(r.Caption, QString::fromUtf8(c.caption)) << c.text;
        // Only the two "兑换错误" failures ask for the error icon; the minimum check uses another
        // caption.
        EXPECT_EQ(r.ErrorIcon, r.Caption == QStringLiteral("兑换错误")) << c.text;
    }
}

TEST(ExchangeMoney, WindowRefusesThenHandsOverTheAcceptedPoints)
{
    BoxAnswerer boxes;
    // A QPointer, because the window deletes itself when closed.
    QPointer<TfrmExchangeMoney> w = new TfrmExchangeMoney;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("积分兑换"));
    QList<qint32> exchanged;
    w->OnExchange = [&](qint32 p) { exchanged << p; };
    w->edtGiftExchange->setText("stale");
    whenShown(w, [&] {
        EXPECT_TRUE(w->edtGiftExchange->text().isEmpty()); // cleared on opening
        EXPECT_EQ(w->GiftPoints(), 1500);
        w->edtGiftExchange->setText("2000");
        // The refusal's message box is modal, so click() returns only after BoxAnswerer presses
        // its Ok.
        w->btnOK->click(); // refused: the window stays
        w->edtGiftExchange->setText("1200");
        w->btnOK->click();
    });
    // OpenExchange sets the points held from its argument, runs the modal loop and returns its
    // result; the action above runs inside that loop.
    EXPECT_EQ(w->OpenExchange(1500), int(QDialog::Accepted));
    EXPECT_TRUE(w.isNull()); // a closed exchange window frees itself
    EXPECT_EQ(exchanged, QList<qint32>({1200}));
    // Exactly one box was shown, the refusal with the critical icon; the accepted 1200 raised
    // none.
    EXPECT_EQ(boxes.seen, QStringList({QStringLiteral("兑换错误|兑换的积分不能超过现有礼品积分！|%1").arg(int(QMessageBox::Critical))}));
}

TEST(PersonBank, InputRulesWithoutAConnection)
{
    struct Amount { const char *text; qint32 value; };
    // Surrounding blanks are trimmed and negatives kept. Empty, non-integer and beyond-32-bit
    // texts give 0.
    for (const Amount &a : {Amount{"250", 250}, Amount{" 7 ", 7}, Amount{"", 0}, Amount{"abc", 0}, Amount{"1.5", 0},
                            Amount{"-3", -3}, Amount{"99999999999", 0}})
        EXPECT_EQ(TfrmPersonBank::AmountOf(QString::fromLatin1(a.text)), a.value) << a.text;

    QTemporaryDir noComponent;
    // The empty temporary directory holds no hall socket component, so the window cannot connect.
    auto *bank = new TfrmPersonBank(nullptr, noComponent.path());
    QPointer<TfrmPersonBank> guard(bank);
    EXPECT_EQ(bank->windowTitle(), QStringLiteral("个人银行"));
    EXPECT_EQ(bank->lblCarryScore->text(), "0");
    EXPECT_EQ(bank->lblBankScore->text(), "0");
    EXPECT_EQ(bank->lblTip5->text(), QStringLiteral("正在连接服务器..."));
    EXPECT_EQ(bank->btnConfirm->text(), QStringLiteral("确定存入"));
    // Index 1 changes the confirm text and index 0 restores it.
    bank->cbbOperationType->setCurrentIndex(1);
    EXPECT_EQ(bank->btnConfirm->text(), QStringLiteral("确定取出"));
    bank->cbbOperationType->setCurrentIndex(0);
    EXPECT_EQ(bank->btnConfirm->text(), QStringLiteral("确定存入"));

    // A zero, negative or unreadable amount shows the tip and clears the field without sending any
    // request.
    for (const char *bad : {"0", "abc", "-20", ""}) {
        bank->edtModifyScore->setText(QString::fromLatin1(bad));
        bank->btnConfirm->click();
        EXPECT_EQ(bank->lblTip5->text(), QStringLiteral("您输入的金币数量不正确，请重新输入！")) << bad;
        EXPECT_TRUE(bank->edtModifyScore->text().isEmpty()) << bad;
    }
    EXPECT_EQ(bank->RequestsSent(), 0);

    // Without the hall socket component there is no connection to wait for: the user is told at once.
    bank->SetConnection(10001, "127.0.0.1", 7400);
    bank->btnRefreshClick();
    EXPECT_EQ(bank->lblTip5->text(), QStringLiteral("与服务器连接超时！请检查网络状况！"));
    EXPECT_FALSE(bank->edtPassword->isEnabled());

    bank->btnCancel->click();
    // The window deletes itself with deleteLater, so posted deferred deletes must run before
    // checking the guard.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // a closed bank window frees itself
}

TEST(ExitBox, ButtonsGiveExitAndChangeAccount)
{
    // One box runs three times; each exec reports the button that closed it.
    TfrmExitMsg box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("系统提示"));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box.btnChangeAccount->property("skin").toString(), "button_changeaccount");
    EXPECT_EQ(box.btnExit->property("skin").toString(), "button_exit");
    whenShown(&box, [&] { box.btnExit->click(); });
    EXPECT_EQ(box.exec(), TfrmExitMsg::ResultExit);
    whenShown(&box, [&] { box.btnChangeAccount->click(); });
    EXPECT_EQ(box.exec(), TfrmExitMsg::ResultChangeAccount);
    // Rejecting gives some code other than the two button results.
    whenShown(&box, [&] { box.reject(); }); // closed otherwise: neither
    const int other = box.exec();
    EXPECT_NE(other, TfrmExitMsg::ResultExit);
    EXPECT_NE(other, TfrmExitMsg::ResultChangeAccount);
}

TEST(HideLogon, YesNoAndTheRememberBox)
{
    TfrmHideLogon w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(w.CheckBox1->text(), QStringLiteral("下次不提示，直接隐身进入房间"));
    whenShown(&w, [&] {
        w.CheckBox1->setChecked(true);
        w.btnOK->click();
    });
    EXPECT_EQ(w.exec(), int(QDialog::Accepted));
    // The remember box keeps its state after the dialog closes, so the caller can read it.
    EXPECT_TRUE(w.CheckBox1->isChecked());
    whenShown(&w, [&] { w.btnCancel->click(); });
    // Cancel returns ResultNo, distinct from Accepted.
    EXPECT_EQ(w.exec(), TfrmHideLogon::ResultNo);
}

TEST(AboutBox, TextsOnOneLineAndClosesOnAClick)
{
    QPointer<TfrmAbout> about = new TfrmAbout;
    about->show();
    EXPECT_EQ(about->lbApp->text(), QStringLiteral("Quilvane视频聊天室"));
    EXPECT_TRUE(about->lbApp->font().bold());
    EXPECT_FALSE(about->lbCompany->text().isEmpty());
    EXPECT_FALSE(about->lbCompanyEn->text().isEmpty());
    // App name and company share a vertical centre, with the company 20 pixels to the right.
    EXPECT_EQ(about->lbApp->y() + about->lbApp->height() / 2, about->lbCompany->y() + about->lbCompany->height() / 2);
    EXPECT_EQ(about->lbCompany->x(), about->lbApp->x() + about->lbApp->width() + 20);
    // The first line as a whole and the second line are centred.
    const int lineLeft = about->lbApp->x();
    const int lineRight = about->lbCompany->x() + about->lbCompany->width();
    // Both side margins of the first line agree within one pixel, allowing for odd pixel widths.
    EXPECT_LE(std::abs(lineLeft - (about->width() - lineRight)), 1);
    EXPECT_LE(std::abs(about->lbCompanyEn->x() - (about->width() - about->lbCompanyEn->x() - about->lbCompanyEn->width())), 1);
    EXPECT_GT(about->lbCompanyEn->y(), about->lbApp->y());

    QTest::mouseClick(about->lbCompanyEn, Qt::LeftButton);
    // A click on the English company label closes the box, which deletes itself once deferred
    // deletes run.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
}
