#include "HallForm.h"

#include "CommonServices.h"
#include "IniFile.h"
#include "NetChooseForm.h"
#include "ResModule.h"
#include "Session.h"

#include <QMessageBox>

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TfrmHall *frmHall = nullptr;

TfrmHall::TfrmHall(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmHall"));
    setProperty("skin", QStringLiteral("HallForm"));
    setWindowTitle(QStringLiteral("大厅"));
    setMinimumSize(720, 480);
    FormCreate();
}

TfrmHall::~TfrmHall()
{
    if (frmHall == this)
        frmHall = nullptr;
}

void TfrmHall::FormCreate()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlHall"));
    setCentralWidget(central);

    // User panel: head picture and the four labelled values.
    imgHead = new QLabel(central);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    imgHead->setFixedSize(48, 48);
    imgHead->setAlignment(Qt::AlignCenter);
    imgHead->setProperty("skin", QStringLiteral("HeadFrame"));
    auto value = [central](const char *name) {
        auto *l = new QLabel(central);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lbName = value("lbName");
    lbLevel = value("lbLevel");
    lbGoldScore = value("lbGoldScore");
    lbGiftScore = value("lbGiftScore");
    auto *user = new QGridLayout;
    user->addWidget(imgHead, 0, 0, 2, 1);
    user->addWidget(new QLabel(QStringLiteral("欢迎您："), central), 0, 1);
    user->addWidget(lbName, 0, 2);
    user->addWidget(new QLabel(QStringLiteral("等  级："), central), 1, 1);
    user->addWidget(lbLevel, 1, 2);
    user->addWidget(new QLabel(QStringLiteral("金  币："), central), 0, 3);
    user->addWidget(lbGoldScore, 0, 4);
    user->addWidget(new QLabel(QStringLiteral("积  分："), central), 1, 3);
    user->addWidget(lbGiftScore, 1, 4);
    user->setColumnMinimumWidth(2, 140);

    // Tool buttons at the top right.
    auto tool = [central](const char *name, const QString &text) {
        auto *b = new QToolButton(central);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setProperty("skin", QStringLiteral("HallTool"));
        return b;
    };
    btnHomePage = tool("btnHomePage", QStringLiteral("官方首页"));
    btnNetChoose = tool("btnNetChoose", QStringLiteral("网络选择"));
    btnHT = tool("btnHT", QStringLiteral("管理后台"));
    btnExchange = tool("btnExchange", QStringLiteral("积分兑换"));
    btnPersonBank = tool("btnPersonBank", QStringLiteral("个人银行"));
    btnAddGoldScore = tool("btnAddGoldScore", QStringLiteral("充值"));
    btnHelp = tool("btnHelp", QStringLiteral("帮助"));
    btnVIP = new QPushButton(QStringLiteral("VIP"), central);
    btnVIP->setObjectName(QStringLiteral("btnVIP"));
    auto *tools = new QHBoxLayout;
    tools->addStretch();
    for (QWidget *w : {static_cast<QWidget *>(btnVIP), static_cast<QWidget *>(btnHomePage),
                       static_cast<QWidget *>(btnNetChoose), static_cast<QWidget *>(btnHT),
                       static_cast<QWidget *>(btnExchange), static_cast<QWidget *>(btnPersonBank),
                       static_cast<QWidget *>(btnAddGoldScore), static_cast<QWidget *>(btnHelp)})
        tools->addWidget(w);

    auto *top = new QHBoxLayout;
    top->addLayout(user);
    top->addLayout(tools, 1);

    // Left column: the room directory, the online count, the search box and the debug entry.
    auto *heading = new QLabel(QStringLiteral("大厅列表"), central);
    heading->setObjectName(QStringLiteral("lbNavigateTitle"));
    heading->setProperty("skin", QStringLiteral("PanelTitle"));
    lstNavigate = new QListWidget(central);
    lstNavigate->setObjectName(QStringLiteral("lstNavigate"));
    lstNavigate->setIconSize(QSize(42, 41));
    lbCount = new QLabel(central);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    lbCount->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    auto *count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("当前在线："), central));
    count->addWidget(lbCount, 1);
    edtSearch = new QLineEdit(central);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    btnSearch = new QPushButton(QStringLiteral("搜索"), central);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    auto *search = new QHBoxLayout;
    search->addWidget(edtSearch, 1);
    search->addWidget(btnSearch);
    edtRoomID = new QLineEdit(central);
    edtRoomID->setObjectName(QStringLiteral("edtRoomID"));
    btnInRoom = new QPushButton(QStringLiteral("进房间"), central);
    btnInRoom->setObjectName(QStringLiteral("btnInRoom"));
    btnDebug = new QPushButton(QStringLiteral("调试"), central);
    btnDebug->setObjectName(QStringLiteral("btnDebug"));
    auto *debug = new QHBoxLayout;
    debug->addWidget(edtRoomID, 1);
    debug->addWidget(btnInRoom);
    debug->addWidget(btnDebug);
    auto *left = new QVBoxLayout;
    left->addWidget(heading);
    left->addWidget(lstNavigate, 1);
    left->addLayout(count);
    left->addLayout(search);
    left->addLayout(debug);
    auto *leftPanel = new QWidget(central);
    leftPanel->setObjectName(QStringLiteral("pnlNavigate"));
    leftPanel->setLayout(left);
    leftPanel->setFixedWidth(220);

    wbHall = new QWidget(central);
    wbHall->setObjectName(QStringLiteral("wbHall"));

    auto *body = new QHBoxLayout;
    body->addWidget(leftPanel);
    body->addWidget(wbHall, 1);

    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(6, 6, 6, 6);
    root->addLayout(top);
    root->addLayout(body, 1);

    // The debug entry exists only where loginRoomIP.ini is installed.
    const QString debugIni = ProgramDir() + QStringLiteral("loginRoomIP.ini");
    const bool debugEntry = QFileInfo::exists(debugIni);
    if (debugEntry)
        edtRoomID->setText(IniFile(debugIni).readString(QStringLiteral("Room"), QStringLiteral("RoomID"), QStringLiteral("1002")));
    edtRoomID->setVisible(debugEntry);
    btnInRoom->setVisible(debugEntry);
    btnDebug->setVisible(debugEntry);

    // Sign-in: the login servers of the installation and the hall socket component.
    m_signIn.SetLoginServersFile(ProgramDir() + QStringLiteral("loginsl.dat"));
    if (!m_signIn.ReloadServers()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("安装文件被损坏，请重新下载安装！"),
                        QMessageBox::Ok, this);
        box.exec();
    }
    if (m_socketHelper.CreateInstance())
        m_signIn.SetSocket(m_socketHelper.Socket());
    else
        WriteLog(m_socketHelper.ErrorString());
    m_signIn.AccountText = [] { return frmLogin ? frmLogin->AccountText() : QString(); };
    m_signIn.PasswordText = [] { return frmLogin ? frmLogin->PasswordText() : QString(); };
    m_signIn.OnLoginFailed = [this](const QString &m) { loginFailed(m); };
    m_signIn.OnUpdateRequired = [this] { updateRequired(); };
    m_signIn.OnAccepted = [this](const loginpkt::LoginReply &r, const QList<loginpkt::RoomServer> &s) {
        loginAccepted(r, s);
    };

    connect(btnNetChoose, &QToolButton::clicked, this, [this] {
        if (!m_netChoose)
            m_netChoose = new TfrmNetChoose(this);
        m_netChoose->exec();
    });

    move(0, 0);
}

void TfrmHall::StartLogin()
{
    if (!m_socketHelper.IsLoaded())
        WriteLog(QStringLiteral("hall socket component missing: ") + m_socketHelper.ErrorString());
    m_signIn.StartLogin(1);
}

bool TfrmHall::ClaimAccount(const QString &account)
{
    return m_claim.Claim(GetWebUrl(0), account);
}

void TfrmHall::ReleaseAccount()
{
    m_claim.Release();
}

void TfrmHall::loginFailed(const QString &message)
{
    if (frmLogin)
        frmLogin->LoginFailed(message);
}

void TfrmHall::updateRequired()
{
    if (frmLogin)
        frmLogin->FinishLogin(1);
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("您的软件需要更新才能够正常登录，请选择“是”"), QMessageBox::Yes | QMessageBox::No, this);
    if (box.exec() == QMessageBox::Yes && frmLogin) {
        frmLogin->hide();
        if (frmLogin->RunUpdate)
            frmLogin->RunUpdate();
    }
    close();
}

void TfrmHall::loginAccepted(const loginpkt::LoginReply &reply, const QList<loginpkt::RoomServer> &servers)
{
    if (frmLogin)
        frmLogin->FinishLogin(0);
    // Whatever the claim's outcome, the reply's values are kept (the dialog decides whether the hall opens).
    m_userNumber = reply.userNumber;
    m_level = reply.level;
    m_rank = reply.rank;
    const QString digest = loginpkt::PasswordDigest(frmLogin ? frmLogin->PasswordText() : QString());
    m_hallPageUrl = FillWebUrl(GetWebUrl(3), {QString::number(reply.userNumber), digest});
    setWindowTitle(QStringLiteral("大厅(%1)").arg(reply.nickname));
    m_signedIn = true;
    UserNetKind = reply.netKind;
    m_roomServers = servers;
    UserConfigPath = ProgramDir() + QStringLiteral("Users/") + QString::number(reply.userNumber) + QStringLiteral("/Config.dat");

    if (gResModule) {
        const int face = reply.face >= 0 && reply.face < gResModule->FaceList.count() ? reply.face : 0;
        imgHead->setPixmap(gResModule->FaceList.pixmap(face));
    }
    lbGoldScore->setText(QString::number(reply.coins));
    lbGiftScore->setText(QString::number(reply.points));
    lbName->setText(QStringLiteral("%1(%2)").arg(reply.nickname).arg(reply.userNumber));
    lbLevel->setText(UserTitle(quint8(reply.level), reply.rank, reply.star));
}
