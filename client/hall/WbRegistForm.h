#pragma once
// The web registration window: shows the platform's registration page, or loads it silently for a visitor
// account, and hands the account and password that the page shows back to the login dialog.
#include <QDialog>
#include <QString>

#include <functional>

class QWebEngineView;

class TfrmWbRegist : public QDialog
{
    Q_OBJECT
public:
    using Callback = std::function<void(const QString &account, const QString &password)>;

    explicit TfrmWbRegist(QWidget *parent = nullptr);

    void SetKind(int kind) { m_kind = kind; }
    void SetPromotion(int promotion) { m_promotion = promotion; }
    void SetCallback(Callback cb) { m_callback = std::move(cb); }
    // Visitor mode: loads the page without showing the window, reads the result and closes.
    void RegisterSilently();

    // The registration address for a kind and promotion number (web address table entry 6).
    static QString RegistrationUrl(int kind, int promotion);
    // Script that reads the result elements: the inner text of "Label1" then "Account" (a later match wins)
    // and of "Label2" then "LogonPassword", each looked up by id or name.
    static QString ResultScript();

    QWebEngineView *wbRgst = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void readResultAndFinish();

    int m_kind = 0;
    int m_promotion = 0;
    Callback m_callback;
    bool m_navigated = false;
    bool m_finishing = false;
    bool m_finished = false;
};
