/*
 * Runs the personal bank dialog, which deposits and withdraws coins over its own socket
 * connection. The caller supplies the server and the session digest through SetConnection.
 * btnRefreshClick then connects, and a successful OnConnect asks for the balances. btnConfirmClick
 * sends a deposit or withdrawal through sendRequest. OnData shows each bank reply and emits
 * BalanceChanged. OnClose, or any failed send, disables the inputs until the next refresh.
 */
#include "PersonBankForm.h"

#include "CommonServices.h"
#include "LoginPackets.h"
#include "SignInExchange.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString timeoutText() { return QStringLiteral("与服务器连接超时！请检查网络状况！"); }

} // namespace

TfrmPersonBank::TfrmPersonBank(QWidget *parent, const QString &componentFolder)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_socket(componentFolder)
{
    setObjectName(QStringLiteral("frmPersonBank"));
    setWindowTitle(QStringLiteral("个人银行"));
    // The dialog deletes itself when closed, so the Cancel button's close() also runs the
    // destructor.
    setAttribute(Qt::WA_DeleteOnClose);

    auto label = [this](const QString &text) { return new QLabel(text, this); };
    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lblCarryScore = static_cast<QLabel *>(named(new QLabel(QStringLiteral("0"), this), "lblCarryScore"));
    lblBankScore = static_cast<QLabel *>(named(new QLabel(QStringLiteral("0"), this), "lblBankScore"));
    for (QLabel *l : {lblCarryScore, lblBankScore})
        l->setStyleSheet(QStringLiteral("color:#C0392B;font-weight:bold;"));
    cbbOperationType = static_cast<QComboBox *>(named(new QComboBox(this), "cbbOperationType"));
    cbbOperationType->addItems({QStringLiteral("存入金币"), QStringLiteral("取出金币")});
    cbbOperationType->setCurrentIndex(0);
    edtModifyScore = static_cast<QLineEdit *>(named(new QLineEdit(this), "edtModifyScore"));
    // Ten digits may exceed qint32. AmountOf then gives 0, and btnConfirmClick rejects the amount.
    edtModifyScore->setMaxLength(10);
    edtPassword = static_cast<QLineEdit *>(named(new QLineEdit(this), "edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(32);
    lblTip5 = static_cast<QLabel *>(named(new QLabel(QStringLiteral("正在连接服务器..."), this), "lblTip5"));
    lblTip5->setStyleSheet(QStringLiteral("color:#1A5CB4;"));
    lblTip5->setWordWrap(true);
    lblTip5->setTextFormat(Qt::PlainText); // also the login service's words
    btnRefresh = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("刷新资料"), this), "btnRefresh"));
    btnConfirm = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("确认存入"), this), "btnConfirm"));
    btnConfirm->setProperty("skin", QStringLiteral("button_primary"));
    btnCancel = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("取消"), this), "btnCancel"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(label(QStringLiteral("携带金币：")), 0, 0, Qt::AlignRight);
    grid->addWidget(lblCarryScore, 0, 1);
    grid->addWidget(label(QStringLiteral("银行金币：")), 1, 0, Qt::AlignRight);
    grid->addWidget(lblBankScore, 1, 1);
    grid->addWidget(label(QStringLiteral("操作：")), 2, 0, Qt::AlignRight);
    grid->addWidget(cbbOperationType, 2, 1);
    grid->addWidget(label(QStringLiteral("金币数量：")), 3, 0, Qt::AlignRight);
    grid->addWidget(edtModifyScore, 3, 1);
    grid->addWidget(label(QStringLiteral("登录密码：")), 4, 0, Qt::AlignRight);
    grid->addWidget(edtPassword, 4, 1);
    grid->setColumnMinimumWidth(1, 180);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh);
    buttons->addStretch();
    buttons->addWidget(btnConfirm);
    buttons->addWidget(btnCancel);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 14);
    root->setSpacing(10);
    root->addLayout(grid);
    root->addWidget(lblTip5);
    root->addLayout(buttons);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmPersonBank::btnRefreshClick);
    connect(btnConfirm, &QPushButton::clicked, this, &TfrmPersonBank::btnConfirmClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(cbbOperationType, &QComboBox::currentIndexChanged, this, &TfrmPersonBank::cbbOperationTypeChange);
    // Called once here so the confirm button's text matches the first operation before any change.
    cbbOperationTypeChange();

    // Without the component Socket() stays null, and btnRefreshClick then shows the timeout text.
    if (m_socket.CreateInstance())
        m_socket.Socket()->SetSink(this);
    else
        WriteLog(QStringLiteral("personal bank: hall socket component missing: ") + m_socket.ErrorString());
}

TfrmPersonBank::~TfrmPersonBank()
{
    // The sink is cleared before the instance is closed, so the component is not left holding a
    // pointer to this dialog.
    if (m_socket.Socket())
        m_socket.Socket()->SetSink(nullptr);
    m_socket.CloseInstance();
}

void TfrmPersonBank::SetConnection(quint32 userNumber, const QString &serverAddress, quint16 port,
                                   const QString &sessionDigest)
{
    m_sessionDigest = sessionDigest;
    m_userNumber = userNumber;
    m_serverAddress = serverAddress;
    m_serverPort = port;
}

// For example, " 7 " gives 7, "abc" gives 0, and "-5" gives -5. Only amounts above 0 are sent.
qint32 TfrmPersonBank::AmountOf(const QString &text)
{
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TfrmPersonBank::setInputsEnabled(bool enabled)
{
    edtModifyScore->setEnabled(enabled);
    edtPassword->setEnabled(enabled);
}

void TfrmPersonBank::btnRefreshClick()
{
    // The inputs stay disabled until OnConnect reports success.
    setInputsEnabled(false);
    m_connected = false;
    IClientSocket *s = m_socket.Socket();
    if (!s) {
        // Without the component there is nothing to connect with: say so rather than wait forever.
        lblTip5->setText(timeoutText());
        return;
    }
    lblTip5->setText(QStringLiteral("正在连接服务器..."));
    // Any earlier connection is closed first, so refreshing repeatedly reconnects instead of
    // adding connections.
    s->Close(0);
    s->Connect(m_serverAddress.toLatin1().constData(), m_serverPort);
}

void TfrmPersonBank::sendRequest(quint16 operation, qint32 coins, const QString &digest)
{
    loginpkt::BankRequest req;
    req.userNumber = m_userNumber;
    req.digest = digest;
    req.operation = operation;
    // Balance queries pass 0 here. Operations pass a positive amount, so the unsigned conversion
    // keeps the value.
    req.coins = quint32(coins);
    const QByteArray packet = loginpkt::BuildBankRequest(req);
    IClientSocket *s = m_socket.Socket();
    // A send fails without a component, without a confirmed connection, or when Send returns a
    // negative result. Only sends that go out are counted.
    if (!s || !m_connected || s->Send(packet.constData(), int32_t(packet.size())) < 0) {
        // The connection is gone (the service closes idle ones): the request could not leave.
        setInputsEnabled(false);
        lblTip5->setText(timeoutText());
        return;
    }
    ++m_sent;
}

void TfrmPersonBank::btnConfirmClick()
{
    const qint32 amount = AmountOf(edtModifyScore->text());
    if (amount > 0) {
        // Index 1 means withdraw and anything else means deposit. Operations always use a digest
        // of the typed password, not the session digest.
        sendRequest(cbbOperationType->currentIndex() == 1 ? loginpkt::BankWithdraw : loginpkt::BankDeposit, amount,
                    loginpkt::PasswordDigest(edtPassword->text()));
    } else {
        lblTip5->setText(QStringLiteral("您输入的金币数量不正确，请重新输入！"));
        edtModifyScore->clear();
    }
}

void TfrmPersonBank::cbbOperationTypeChange()
{
    btnConfirm->setText(cbbOperationType->currentIndex() == 1 ? QStringLiteral("确定取出") : QStringLiteral("确定存入"));
}

int32_t TfrmPersonBank::OnConnect(int32_t status, int32_t, IClientSocket *)
{
    if (status != 0) {
        m_connected = false;
        // The two trust failures get their own texts, and every other nonzero status is shown as a
        // timeout.
        lblTip5->setText(status == IClientSocket::ConnectUntrusted ? TSignInExchange::UntrustedText()
                         : status == IClientSocket::ConnectNoTrust ? TSignInExchange::NoTrustText()
                                                                   : timeoutText());
        return -1;
    }
    m_connected = true;
    lblTip5->setText(QStringLiteral("恭喜你，与服务器连接成功"));
    // The balances are asked with the session's own digest, or the password already typed; with neither
    // they come with the first operation, and nothing is asked in the user's name that must fail.
    const QString digest = !m_sessionDigest.isEmpty() ? m_sessionDigest
                           : edtPassword->text().isEmpty() ? QString()
                                                           : loginpkt::PasswordDigest(edtPassword->text());
    if (!digest.isEmpty()) {
        // Marks the next bank reply as the answer to this query, so OnData updates the balances
        // without the success text.
        m_querying = true;
        sendRequest(loginpkt::BankQuery, 0, digest);
    }
    setInputsEnabled(m_connected);
    return -1;
}

int32_t TfrmPersonBank::OnData(const char *packet, int32_t length, IClientSocket *)
{
    const QByteArray bytes(packet, length);
    // Packets with other commands, or bank replies that do not parse, are ignored and leave
    // m_querying unchanged.
    if (loginpkt::PacketCommand(bytes) != loginpkt::CmdBankReply)
        return 0;
    const std::optional<loginpkt::BankReply> reply = loginpkt::ParseBankReply(bytes);
    if (!reply)
        return 0;
    const bool query = m_querying;
    // Any parsed bank reply clears the query mark, including one that carries an error.
    m_querying = false;
    if (!reply->error.isEmpty()) {
        // The service's error text is shown as plain text, because the label was set to
        // Qt::PlainText.
        lblTip5->setText(reply->error);
        return 0;
    }
    lblCarryScore->setText(QString::number(reply->carried));
    lblBankScore->setText(QString::number(reply->banked));
    if (!query)
        lblTip5->setText(QStringLiteral("您请求的操作已经成功完成！"));
    emit BalanceChanged(reply->carried, reply->banked);
    return 0;
}

int32_t TfrmPersonBank::OnClose(int32_t, IClientSocket *)
{
    // Any close, including the service dropping an idle connection, disables input until the user
    // refreshes.
    m_connected = false;
    setInputsEnabled(false);
    lblTip5->setText(timeoutText());
    return 0;
}
