// Screenshot of a room window in use (not a test): an in-process platform on loopback, the demo owner's room
// window in room 1001, five more demo users entering, public chat, a whisper, a horn line and
// the room's own lines, a host on public microphone 1 and the owner himself on microphone 2 (played as the
// engine reports them). The video slots' audio/video engines are stand-ins that draw a test picture and
// report a moving spectrum; the pointer is held over the owner's slot so that its tool bar shows. Writes the window to a PNG, and beside it the seal dialog with a seal's hint
// ("-seal.png") and the clear-seal box ("-clearseal.png"). Then, for real through the room service, two
// members open private microphones and the owner watches both (the window with the two floating slots,
// "-primic.png", the whole screen), and the owner opens his own, which two members watch ("我的私麦", "-personmic.png").
//   room_screenshot [output.png]
#include "E2eSupport.h"
#include "RoomTestSupport.h"
#include "TestRoomContext.h"

#include "ChatViewFrame.h"
#include "HtmlChatView.h"
#include "LoginHintForm.h"
#include "MaskOffSet.h"
#include "ResModule.h"
#include "RoomChat.h"
#include "RoomForm.h"
#include "RoomGifts.h"
#include "RoomMics.h"
#include "RoomNotices.h"
#include "RoomSettingsPane.h"
#include "RoomUsers.h"
#include "Session.h"
#include "UserListPanel.h"
#include "HtmlChatEdit.h"
#include "ClearSealFrom.h"
#include "HintWindow.h"
#include "AVShowFrame.h"
#include "RoomPanels.h"
#include "SealForm.h"
#include "PersonMicForm.h"
#include "LabaForm.h"
#include "RollingTipPanel.h"
#include "RoomHorns.h"
#include "SystemNoticeForm.h"

#include "CommonServices.h"

#include <QApplication>
#include <QListWidget>
#include <QToolButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QFontDatabase>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>

namespace {

QString chat(const char *style, const char *text)
{
    return QStringLiteral("<FONT STYLE=\"%1\">%2</FONT>").arg(QString::fromUtf8(style), QString::fromUtf8(text));
}

// An audio/video engine that draws a test picture (a person before a warm wall, tinted per stream) once a
// stream is open and reports a spectrum that moves.
class TestPictureEngine : public IAVEngine
{
public:
    explicit TestPictureEngine(QWidget *parent) : m_widget(new Picture(parent)), m_timer(new QTimer(m_widget))
    {
        m_timer->setInterval(120);
        QObject::connect(m_timer, &QTimer::timeout, m_widget, [this] {
            if (!m_sink)
                return;
            int16_t block[16];
            for (int i = 0; i < 16; i += 2) {
                block[i] = int16_t(40 + QRandomGenerator::global()->bounded(200) - i * 8);
                block[i + 1] = int16_t(QRandomGenerator::global()->bounded(60));
            }
            m_sink->OnFFTOut(block, 16);
        });
    }
    void Release() override
    {
        delete m_widget;
        delete this;
    }
    int32_t SetSink(IAVEngineSink *sink) override
    {
        m_sink = sink;
        return 0;
    }
    QWidget *VideoWidget() override { return m_widget; }
    int32_t OpenStream(const char16_t *, int32_t port, int32_t, uint8_t own) override
    {
        m_widget->hue = own ? 200 : (port * 37) % 360;
        m_widget->open = true;
        m_widget->update();
        QTimer::singleShot(300, m_widget, [this] {
            if (m_sink)
                m_sink->OnVideoOut();
        });
        m_timer->start();
        return 0;
    }
    int32_t CloseStream() override
    {
        m_widget->open = false;
        m_widget->update();
        m_timer->stop();
        return 0;
    }
    int32_t SetTuningA(int32_t) override { return 0; }
    int32_t SetTuningB(int32_t) override { return 0; }
    int32_t SetMediaKey(const char *) override { return 0; }
    int32_t SetSendMute(int32_t) override { return 0; }
    int32_t SetPlaybackVolume(int32_t) override { return 0; }
    int32_t EnableVideo(int32_t on) override
    {
        m_widget->open = on != 0;
        m_widget->update();
        return 0;
    }
    int32_t EnableAudio(int32_t) override { return 0; }
    int32_t ZoomVideo() override { return 0; }
    int32_t CaptureFrame(const char16_t *, uint8_t *result) override
    {
        *result = 0;
        return 0;
    }

private:
    struct Picture : QWidget
    {
        explicit Picture(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
        int hue = 30;
        bool open = false;
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = rect();
            if (!open) {
                p.fillRect(r, Qt::black);
                return;
            }
            QLinearGradient wall(r.topLeft(), r.bottomLeft());
            wall.setColorAt(0, QColor::fromHsv(hue, 70, 150));
            wall.setColorAt(1, QColor::fromHsv(hue, 110, 70));
            p.fillRect(r, wall);
            QRadialGradient lamp(QPointF(r.width() * 0.8, r.height() * 0.15), r.width() * 0.5);
            lamp.setColorAt(0, QColor(255, 240, 200, 150));
            lamp.setColorAt(1, QColor(255, 240, 200, 0));
            p.fillRect(r, lamp);
            const qreal cx = r.width() * 0.5, u = qMin(r.width(), r.height());
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 90));
            p.drawRoundedRect(QRectF(cx - u * 0.42, r.height() - u * 0.34, u * 0.84, u * 0.5), u * 0.2, u * 0.2);
            p.setBrush(QColor(0xE8, 0xC0, 0x9C));
            p.drawRect(QRectF(cx - u * 0.07, r.height() - u * 0.44, u * 0.14, u * 0.14));
            p.drawEllipse(QPointF(cx, r.height() - u * 0.6), u * 0.17, u * 0.2);
            p.setBrush(QColor(0x3A, 0x2A, 0x22));
            p.drawChord(QRectF(cx - u * 0.19, r.height() - u * 0.83, u * 0.38, u * 0.34), 0, 180 * 16);
        }
    };
    Picture *m_widget;
    QTimer *m_timer; // the picture's child
    IAVEngineSink *m_sink = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("room.png");
    MapChineseFonts();

    roomtest::RoomPlatform platform;
    if (!platform.started) {
        std::fprintf(stderr, "platform: %s\n", qPrintable(platform.startError));
        return 1;
    }
    e2e::ProgramFolder folder(platform);
    for (const char *name : {"SkinRes", "Filter.txt", "Dat", "Seal", "GiftItem"})
        QFile::link(QStringLiteral(QV_PROGRAM_DIR "/") + QLatin1String(name), folder.path(QLatin1String(name)));
    TestRoomValues values;
    values.res = std::make_unique<TgResModule>();
    values.res->applySkin1(app);
    TframeAVShow::EngineFactory = [](QWidget *parent, QString *) -> IAVEngine * { return new TestPictureEngine(parent); };

    QWidget hall;
    values.hint = new TfrmLoginHint(&hall, values.res->resDll());

    TRoomOpening o;
    o.Context = values.Context();
    o.RoomNumber = 1001;
    o.Account = roomtest::Owner.number;
    o.Port = platform.roomPort();
    o.PasswordDigest = loginpkt::PasswordDigest(QString::fromLatin1(roomtest::Owner.password));
    o.Servers = {roomtest::loopback()};
    QPointer<TfrmRoom> room = OpenRoom(&hall, o);
    if (!room || !roomtest::waitUntil([&] { return room && room->isVisible(); })) {
        std::fprintf(stderr, "the room window did not enter\n");
        return 1;
    }

    std::vector<std::unique_ptr<roomtest::RoomClient>> others;
    for (const roomtest::Demo &who : {roomtest::Visitor, roomtest::Vip, roomtest::Manager, roomtest::Host, roomtest::Admin}) {
        auto c = std::make_unique<roomtest::RoomClient>();
        if (c->engine && c->enterAndWait(platform.roomPort(), 1001, who.number, QString::fromLatin1(who.password)))
            others.push_back(std::move(c));
    }
    roomtest::waitUntil([&] { return room->Users().pnlUserList()->UserList().Count() >= 6; });

    auto pause = [] { roomtest::waitUntil([] { return false; }, 150); };
    if (others.size() >= 5) {
        others[0]->say(chat("font:10pt 宋体; color:#000000", "大家好，第一次来欢乐大厅"));
        pause();
        others[3]->say(chat("font:bold 11pt 宋体; color:#C0306A", "欢迎欢迎！今晚八点有音乐会哦"));
        pause();
        others[1]->say(chat("font:10pt 宋体; color:#1F5FB8", "主持人唱得真好听"));
        pause();
        others[2]->say(chat("font:10pt 宋体; color:#208040", "请大家文明聊天，禁止刷屏。"), 0, QString());
        pause();
        others[1]->say(chat("font:10pt 宋体; color:#8A2BE2", "小王，晚上一起听歌吗？"), 10004, QStringLiteral("室主小王"), true);
        pause();
        const QByteArray horn = gbk::encode(chat("font:bold 10pt 宋体; color:#D8201A", "蓝色会员祝大家周末愉快！"));
        others[1]->engine->SendHorn(horn.constData(), 0);
        pause();
        others[4]->say(chat("font:10pt 宋体; color:#000000", "站长来巡房了，大家玩得开心"));
        pause();
        // The site master's temporary notice and system notice roll in the two tip strips.
        const QByteArray notice = gbk::encode(chat("font:bold 10pt 宋体; color:#1F5FB8", "今晚八点音乐会，欢迎大家捧场！"));
        others[4]->engine->SendRoomNotice(notice.constData());
        pause();
        const QByteArray system = gbk::encode(TfrmSystemNotice::Prefix()
                                              + chat("font:10pt 宋体; color:#000000", "平台将于周日凌晨两点停机维护一小时。"));
        others[4]->engine->SendSystemNotice(system.constData());
        pause();
    }
    room->Chat().frameChatView()->SetChatTarget(10002, QStringLiteral("蓝色会员"));
    room->Chat().frameChatView()->ckStealthily->setChecked(true);
    room->Chat().Now = [] { return qint64(1) << 40; };
    room->Chat().frameChatView()->hceChat->SetText(QStringLiteral("好呀，八点见！"));
    room->Chat().frameChatView()->btnSendMsg->click();
    room->Chat().frameChatView()->hceChat->SetText(QStringLiteral("我在主持麦上等你们"));

    // Microphone holders, as the engine reports them: the host on slot 0, the owner himself on slot 1.
    auto onMic = [&](int account, int index, bool own) {
        const TUserListEntry *e = room->Users().pnlUserList()->FindUser(account);
        if (!e)
            return;
        const QByteArray name = gbk::encode(e->UserName);
        room->OnMicTaken(own ? 1 : 0, account, name.constData(), e->RoomLevel, e->Rank, 1, uint16_t(index),
                         roomtest::loopback(), 0, 7420);
    };
    onMic(roomtest::Host.number, 0, false);
    onMic(roomtest::Owner.number, 1, true);
    // The pointer over the owner's own slot: its tool bar shows (sound off, as for the own stream).
    room->Mics().frameAV2()->CursorPos = [&] { return room->Mics().frameAV2()->pnlVideoClient->mapToGlobal(QPoint(60, 60)); };
    roomtest::waitUntil([] { return false; }, 1200);

    auto save = [](const QImage &img, const QString &path) {
        if (!img.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s %dx%d\n", qPrintable(path), img.width(), img.height());
        return true;
    };
    // The tips stand where a reader sees them whole.
    room->Chat().frameChatView()->RollingTipPanel->SetOffset(30);
    room->Chat().frameChatView()->pnlTop->SetOffset(30);
    const QImage shot = room->grab().toImage();
    if (!save(shot, out))
        return 1;
    const QString base0 = out.endsWith(QLatin1String(".png")) ? out.left(out.size() - 4) : out;
    // The horn dialog as the owner (a paid rank) opens it from the horn button, with a text typed and the font
    // bar shown.
    room->Chat().frameChatView()->btnLaba->click();
    if (TfrmLaba *laba = room->Notices().Horns().frmLaba()) {
        laba->hceInput->SetText(QStringLiteral("今晚八点欢乐大厅音乐会，不见不散！"));
        laba->btn2->click();
        roomtest::waitUntil([] { return false; }, 200);
        if (!save(laba->grab().toImage(), base0 + QStringLiteral("-laba.png")))
            return 1;
        laba->hide();
    }

    // The seal dialog for the visitor, the pointer on the second seal of the first tab, with its hint.
    const QString base = out.endsWith(QLatin1String(".png")) ? out.left(out.size() - 4) : out;
    room->Users().pnlUserList()->ShowUser(roomtest::Visitor.number);
    room->Users().UserMenuClick(usermenu::miSeal);
    if (TfrmSeal *dlg = room->Users().frmSeal()) {
        dlg->pcSeal->setCurrentIndex(0);
        QListWidget *list = dlg->lvSeal[0];
        roomtest::waitUntil([] { return false; }, 200);
        if (list->count() > 1) {
            const QPoint at = list->visualItemRect(list->item(1)).center();
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
        }
        roomtest::waitUntil([] { return false; }, 200);
        QImage sealShot = dlg->grab().toImage();
        // The hint is a window of its own: drawn where it stands over the dialog.
        if (dlg->HintWindow()->isVisible()) {
            const QPoint rel = dlg->HintWindow()->pos() - dlg->mapToGlobal(QPoint(0, 0));
            QImage canvas(sealShot.width(), qMax(sealShot.height(), rel.y() + dlg->HintWindow()->height() + 4),
                          QImage::Format_ARGB32);
            canvas.fill(QColor(0xD8, 0xDC, 0xE2));
            QPainter p(&canvas);
            p.drawImage(0, 0, sealShot);
            p.drawPixmap(rel, dlg->HintWindow()->grab());
            p.end();
            sealShot = canvas;
        }
        if (!save(sealShot, base + QStringLiteral("-seal.png")))
            return 1;
        dlg->close();
    }
    auto *box = new TfrmClearSeal(room); // the room's, as the room makes it
    box->show();
    roomtest::waitUntil([] { return false; }, 100);
    if (!save(box->grab().toImage(), base + QStringLiteral("-clearseal.png")))
        return 1;
    box->close();

    // Private microphones through the service: the member and the site manager open one each, the owner
    // asks for both and the engine opens them in floating slots.
    if (others.size() >= 5) {
        others[1]->engine->OpenMic(2);
        others[4]->engine->OpenMic(3);
        roomtest::waitUntil([&] {
            const TUserListEntry *a = room->Users().pnlUserList()->FindUser(roomtest::Vip.number);
            const TUserListEntry *b = room->Users().pnlUserList()->FindUser(roomtest::Admin.number);
            return a && b && a->MicState == 2 && b->MicState == 3;
        });
        room->Chat().ChatViewSelect(QStringLiteral("mic:%1_1").arg(roomtest::Vip.number));
        room->Chat().ChatViewSelect(QStringLiteral("mic:%1_1").arg(roomtest::Admin.number));
        if (!roomtest::waitUntil([&] {
                return room->Mics().FloatingSlot(roomtest::Vip.number) && room->Mics().FloatingSlot(roomtest::Admin.number);
            })) {
            std::fprintf(stderr, "the private microphones did not open\n");
            return 1;
        }
        roomtest::waitUntil([] { return false; }, 400);
        // The private microphones are windows of their own beside the room: the whole screen shows them.
        QImage screenShot = room->screen() ? room->screen()->grabWindow(0).toImage() : QImage();
        if (screenShot.isNull())
            screenShot = room->grab().toImage();
        if (!save(screenShot, base + QStringLiteral("-primic.png")))
            return 1;

        // The owner's own private microphone, watched by the visitor and the room manager.
        room->Mics().MicRequest(2);
        roomtest::waitUntil([&] { return room->Mics().FloatingSlot(roomtest::Owner.number) != nullptr; });
        for (int i : {0, 2}) {
            others[size_t(i)]->engine->RequestPriVideo(roomtest::Owner.number);
            roomtest::waitUntil([] { return false; }, 300);
        }
        if (!roomtest::waitUntil([&] { return room->Mics().PersonMicManage().ViewerCount() >= 2; })) {
            std::fprintf(stderr, "the viewers did not connect\n");
            return 1;
        }
        room->Mics().btnPersonMicmanagerClick();
        if (TfrmPersonMic *dlg = room->Mics().frmPersonMic()) {
            dlg->lvViewers->item(1, TfrmPersonMic::ColAccount)->setCheckState(Qt::Checked);
            dlg->lvViewers->selectRow(0);
            roomtest::waitUntil([] { return false; }, 200);
            if (!save(dlg->grab().toImage(), base + QStringLiteral("-personmic.png")))
                return 1;
            dlg->close();
        } else {
            std::fprintf(stderr, "我的私麦 did not open\n");
            return 1;
        }
    }
    room->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    others.clear();
    delete values.hint;
    values.hint = nullptr;
    return 0;
}
