#pragma once
// The personal bank: the coins the user carries and the coins kept in the bank, moved between the two
// through the window's own connection to the login service (its own hall socket component). Opened from
// the hall's bank button; a closed bank window frees itself.
#include "ClientSocketInf.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmPersonBank : public QDialog, public IClientSocketSink
{
    Q_OBJECT
public:
    // componentFolder: where the hall socket library lies ("" = the program folder).
    explicit TfrmPersonBank(QWidget *parent = nullptr, const QString &componentFolder = QString());
    ~TfrmPersonBank() override;

    // The account, the login server and its port; btnRefreshClick then connects. `sessionDigest` is the
    // password digest the user signed in with: the balances are asked with it as soon as the connection
    // stands, so that the window shows them before anything is typed (moving coins still needs the
    // password typed in the window).
    void SetConnection(quint32 userNumber, const QString &serverAddress, quint16 port,
                       const QString &sessionDigest = QString());

    void btnRefreshClick();
    void btnConfirmClick();
    void cbbOperationTypeChange();

    QLabel *lblCarryScore = nullptr;
    QLabel *lblBankScore = nullptr;
    QComboBox *cbbOperationType = nullptr;
    QLineEdit *edtModifyScore = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLabel *lblTip5 = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnConfirm = nullptr;
    QPushButton *btnCancel = nullptr;

    // The amount box's text as the request carries it: an integer, 0 when it is not one.
    static qint32 AmountOf(const QString &text);

signals:
    // The balances the login service reported (after the first query and after every operation).
    void BalanceChanged(int32_t carried, int32_t banked);

public:
    // Requests sent (each one packet); for tests and diagnostics.
    int RequestsSent() const { return m_sent; }

    // IClientSocketSink
    int32_t OnConnect(int32_t status, int32_t reserved, IClientSocket *socket) override;
    int32_t OnData(const char *packet, int32_t length, IClientSocket *socket) override;
    int32_t OnClose(int32_t reason, IClientSocket *socket) override;

private:
    void sendRequest(quint16 operation, qint32 coins, const QString &digest);
    void setInputsEnabled(bool enabled);

    TClientSocketHelper m_socket;
    quint32 m_userNumber = 0;
    QString m_serverAddress;
    quint16 m_serverPort = 0;
    QString m_sessionDigest;
    bool m_querying = false; // the balances asked at connection, not yet answered
    bool m_connected = false;
    int m_sent = 0;
};
