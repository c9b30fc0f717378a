/*
 * Shows one microphone slot of a room: a picture area run by an audio/video engine, or a plain
 * area with an on-mic view when no engine is created, plus a hover tool bar, a bottom bar with
 * name, rank picture and gift buttons, and a popup menu. StartShow fills the slot with a user and
 * opens the engine's stream, StopShow closes it, and clear() returns the slot to its empty
 * background. The engine reports back through sink callbacks; OnVideoOut is turned into a posted
 * event that customEvent handles. An event filter on several child widgets sends mouse presses to
 * dragEvent, which drags a slot made floating by SetFloating or turns an unmoved press and release
 * into a click on the shown user. Timer1 polls the cursor to show the tool bar of a fixed slot.
 */
#include "AVShowFrame.h"
#include "UserData.h"

#include "CommonServices.h"
#include "OnMicView.h"
#include "ResDLL.h"
#include "RoomIcons.h"
#include "RoomRules.h"
#include "SpectrumPanel.h"

#include <QApplication>
#include <QScreen>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmapCache>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

using roomicons::StripButton;
using roomicons::StripIcon;

namespace {

// Used both as the fixed height of pnlVideoTop and as the height placeToolBar gives it.
constexpr int ToolBarHeight = 24;
// Interval at which Timer1Timer polls the cursor while a user is shown.
constexpr int ToolBarCheckMs = 500;
// Passed to both SetTuningA and SetTuningB in StartShow.
constexpr int TuningValue = 2500;

// Posted by OnVideoOut and recognised in customEvent; other custom events go to QFrame.
const QEvent::Type VideoOutEvent = QEvent::Type(QEvent::User + TframeAVShow::VideoOutMessage);

// A toggle button of the tool bar: released shows `on`, pressed shows `off`.
QToolButton *toggleButton(QWidget *parent, const char *name, const QString &hint, const char *on, const char *off)
{
    const QColor ink(0xFF, 0xFF, 0xFF);
    QIcon icon = StripIcon(on, ink);
    // Qt shows the On pixmap while the button is checked, so checked means the feature is off; the
    // click handlers keep checked equal to the negation of m_videoOn or m_audioOn.
    icon.addPixmap(StripIcon(off, ink).pixmap(16, 16), QIcon::Normal, QIcon::On);
    QToolButton *b = StripButton(parent, name, hint, icon);
    b->setCheckable(true);
    return b;
}

// Reinterprets the QString's UTF-16 buffer for the engine. The pointer lives only as long as the
// string stays unchanged, so callers pass it within a single call expression.
const char16_t *wide(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

} // namespace

// When this is empty, buildVideoArea falls back to TAVEngineHelper::CreateEngine. It must be set
// before a frame is constructed to have any effect.
TframeAVShow::TEngineFactory TframeAVShow::EngineFactory;

// The build order matters: clear() at the end dereferences widgets from every build step and
// Timer1. pnlVideoTop is not put into the column here; placeToolBar positions it by hand until
// SetFloating inserts it.
TframeAVShow::TframeAVShow(int number, TResDLL *res, QWidget *parent)
    : QFrame(parent)
    , m_number(number)
{
    setObjectName(QStringLiteral("frameAV%1").arg(number));
    setAttribute(Qt::WA_StyledBackground);
    setMinimumSize(200, 150);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Replaceable source of the pointer position, read by Timer1Timer and OnMouseDown.
    CursorPos = [] { return QCursor::pos(); };

    buildToolBar();
    buildVideoArea(res);
    buildBottomBar();
    buildMenu();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(pnlVideoClient, 1);
    column->addWidget(pnlVideoBottom);

    // Created before clear() runs, because clear() stops it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(ToolBarCheckMs);
    connect(Timer1, &QTimer::timeout, this, &TframeAVShow::Timer1Timer);

    // Clicks on the name and the picture; presses that drag a floating slot.
    for (QWidget *w : {static_cast<QWidget *>(this), pnlVideoTop, pnlVideoBottom, static_cast<QWidget *>(lblName)})
        w->installEventFilter(this);

    // Empty, with the background picture; the audio switch starts pressed.
    clear();
    btnAudioSwitch->setChecked(true);
}

TframeAVShow::~TframeAVShow()
{
    Timer1->stop();
    // The sink is detached before the stream closes, so nothing the engine reports while closing
    // comes back into this frame as it is being destroyed.
    if (m_engine) {
        IAVEngine *engine = m_engine;
        m_engine = nullptr;
        engine->SetSink(nullptr);
        engine->CloseStream();
        // The engine destroys its picture area, and with it the pictures and the spectrum inside it.
        engine->Release();
        // These widgets were destroyed along with the engine's picture area, so their pointers are
        // cleared to keep the rest of the destruction from reaching them.
        avngn = nullptr;
        imgFlash = nullptr;
        imgVideoBack = nullptr;
        lblSlot = nullptr;
        pnlSpectrum = nullptr;
    }
}

void TframeAVShow::buildToolBar()
{
    // Over the top of the picture (fixed slots) or the title bar (floating slots, SetFloating).
    pnlVideoTop = new QWidget(this);
    pnlVideoTop->setObjectName(QStringLiteral("pnlVideoTop"));
    pnlVideoTop->setAttribute(Qt::WA_StyledBackground);
    pnlVideoTop->setFixedHeight(ToolBarHeight);
    lblTitle = new QLabel(pnlVideoTop);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->hide();
    const QColor white(0xFF, 0xFF, 0xFF);
    btnZoomIn = StripButton(pnlVideoTop, "btnZoomIn", QStringLiteral("放大"), StripIcon("zoom", white));
    btnVideoSwitch = toggleButton(pnlVideoTop, "btnVideoSwitch", QStringLiteral("视频开关"), "video", "video_off");
    btnAudioSwitch = toggleButton(pnlVideoTop, "btnAudioSwitch", QStringLiteral("声音开关"), "speaker", "speaker_off");
    btnCaptureVideo = StripButton(pnlVideoTop, "btnCaptureVideo", QStringLiteral("拍照"), StripIcon("capture", white));
    btnCloseVideo = StripButton(pnlVideoTop, "btnCloseVideo", QStringLiteral("关闭"), StripIcon("close", white));
    // Only SetFloating shows it.
    btnCloseVideo->hide();
    for (QToolButton *b : {btnZoomIn, btnVideoSwitch, btnAudioSwitch, btnCaptureVideo, btnCloseVideo}) {
        b->setFixedSize(22, 20);
        b->setCursor(Qt::ArrowCursor);
    }
    connect(btnZoomIn, &QToolButton::clicked, this, &TframeAVShow::btnZoomInClick);
    connect(btnVideoSwitch, &QToolButton::clicked, this, &TframeAVShow::btnVideoSwitchClick);
    connect(btnAudioSwitch, &QToolButton::clicked, this, &TframeAVShow::btnAudioSwitchClick);
    connect(btnCaptureVideo, &QToolButton::clicked, this, &TframeAVShow::btnCaptureVideoClick);
    connect(btnCloseVideo, &QToolButton::clicked, this, &TframeAVShow::btnCloseVideoClick);
    auto *bar = new QHBoxLayout(pnlVideoTop);
    bar->setContentsMargins(4, 0, 2, 0);
    bar->setSpacing(1);
    // The item numbers matter: SetFloating changes the stretch of items 0 and 5 by index, so
    // inserting items before them would move that change onto the wrong items.
    bar->addWidget(lblTitle);       // 0
    bar->addWidget(btnZoomIn);      // 1
    bar->addWidget(btnVideoSwitch); // 2
    bar->addWidget(btnAudioSwitch); // 3
    bar->addWidget(btnCaptureVideo); // 4
    bar->addStretch(1);             // 5
    bar->addWidget(btnCloseVideo);  // 6
    // Stays hidden until Timer1Timer shows it on hover or SetFloating puts it into the layout.
    pnlVideoTop->hide();
}

void TframeAVShow::buildVideoArea(TResDLL *res)
{
    pnlVideoClient = new QWidget(this);
    pnlVideoClient->setObjectName(QStringLiteral("pnlVideoClient"));
    pnlVideoClient->setProperty("skin", QStringLiteral("panel_video_client"));
    pnlVideoClient->setAttribute(Qt::WA_StyledBackground);
    auto *client = new QVBoxLayout(pnlVideoClient);
    client->setContentsMargins(1, 1, 1, 1);
    client->setSpacing(0);

    // The engine and its picture area; without them a plain area that shows the holder on the air.
    const TEngineFactory factory = EngineFactory ? EngineFactory : [](QWidget *parent, QString *error) {
        return TAVEngineHelper::CreateEngine(parent, error);
    };
    m_engine = factory(pnlVideoClient, &m_engineError);
    // An engine without a picture area is released and treated as absent. From here on, m_engine
    // being non-null implies that avngn is the engine's widget.
    if (m_engine && !m_engine->VideoWidget()) {
        m_engine->Release();
        m_engine = nullptr;
        m_engineError = QStringLiteral("the audio/video engine has no picture area");
    }
    if (m_engine) {
        avngn = m_engine->VideoWidget();
        if (avngn->parentWidget() != pnlVideoClient)
            avngn->setParent(pnlVideoClient);
        // From here on, OnVideoOut, OnStreamFailed, OnFFTOut, OnClick and OnMouseDown arrive on
        // this frame.
        m_engine->SetSink(this);
    } else {
        DebugLine(QStringLiteral("video slot %1: no audio/video engine: %2").arg(objectName(), m_engineError));
        // The plain area gets a TOnMicView further down; pnlOnMic is created only in that case, so
        // it is non-null exactly when m_engine is null.
        avngn = new QWidget(pnlVideoClient);
    }
    avngn->setObjectName(QStringLiteral("avngn"));
    avngn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    client->addWidget(avngn, 1);

    // The pictures lie over the engine's picture and let its clicks through.
    imgVideoBack = new QLabel(avngn);
    imgVideoBack->setObjectName(QStringLiteral("imgVideoBack"));
    imgFlash = new QLabel(avngn);
    imgFlash->setObjectName(QStringLiteral("imgFlash"));
    imgFlash->setScaledContents(true);
    imgFlash->hide();
    QByteArray gif;
    // Every slot of every room shows the same background: it is decoded once and the pixmap shared.
    const QString backPath = res ? res->resourcePath(QStringLiteral("gifVideoBack"), QStringLiteral("GIF")) : QString();
    QPixmap back;
    if (!backPath.isEmpty() && !QPixmapCache::find(backPath, &back)
        && res->loadGif(gif, QStringLiteral("gifVideoBack"), QStringLiteral("GIF"))) {
        const QImage picture = QImage::fromData(gif, "GIF");
        if (!picture.isNull()) {
            back = QPixmap::fromImage(picture);
            QPixmapCache::insert(backPath, back);
        }
    }
    // Stays null when there is no res or the GIF cannot be read or decoded; fitVideoBack then does
    // nothing.
    m_videoBack = back;
    // The gif buffer is reused. Without this resource there is no waiting animation, and imgFlash
    // shows nothing.
    if (res && res->loadGif(gif, QStringLiteral("gifVideoWait"), QStringLiteral("GIF"))) {
        m_waitMovie = TResDLL::createMovie(gif, this);
        imgFlash->setMovie(m_waitMovie);
    }
    // Shows the idle text, or the reason from OnStreamFailed.
    lblSlot = new QLabel(avngn);
    lblSlot->setObjectName(QStringLiteral("lblSlot"));
    lblSlot->setAlignment(Qt::AlignCenter);
    if (!m_engine) {
        pnlOnMic = new TOnMicView(avngn);
        pnlOnMic->setObjectName(QStringLiteral("pnlOnMic"));
        pnlOnMic->setCursor(Qt::PointingHandCursor);
        pnlOnMic->installEventFilter(this);
        pnlOnMic->hide();
    }
    pnlSpectrum = new TSpectrumPanel(avngn, res);
    pnlSpectrum->resize(70, 20);
    pnlSpectrum->RealHeight = 20;
    pnlSpectrum->hide();
    // Presses pass through these widgets to avngn, so the engine and the filter still see them.
    for (QWidget *w : {static_cast<QWidget *>(imgVideoBack), static_cast<QWidget *>(imgFlash),
                       static_cast<QWidget *>(lblSlot), static_cast<QWidget *>(pnlSpectrum)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Its resizes place what lies in it; its mouse events follow a drag of the picture.
    avngn->installEventFilter(this);
    // Lays out once at the start; after that, the Resize filter on avngn repeats it.
    layoutVideoArea();
}

void TframeAVShow::buildBottomBar()
{
    pnlVideoBottom = new QWidget(this);
    pnlVideoBottom->setObjectName(QStringLiteral("pnlVideoBottom"));
    pnlVideoBottom->setAttribute(Qt::WA_StyledBackground);
    pnlVideoBottom->setFixedHeight(22);
    imgGif = new QLabel(pnlVideoBottom);
    imgGif->setObjectName(QStringLiteral("imgGif"));
    imgGif->setFixedSize(16, 16);
    lblName = new QLabel(pnlVideoBottom);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText);
    lblName->setAlignment(Qt::AlignCenter);
    lblName->setCursor(Qt::PointingHandCursor);
    const QColor ink(0x2C, 0x4A, 0x6E);
    btnGift1 = StripButton(pnlVideoBottom, "btnGift1", QStringLiteral("送礼物"), StripIcon("flower", ink));
    btnGift2 = StripButton(pnlVideoBottom, "btnGift2", QStringLiteral("选择礼物"), StripIcon("gift", ink));
    btnVideoRecvMenu = StripButton(pnlVideoBottom, "btnVideoRecvMenu", QStringLiteral("菜单"), StripIcon("menu", ink));
    connect(btnGift1, &QToolButton::clicked, this, &TframeAVShow::btnGift1Click);
    connect(btnGift2, &QToolButton::clicked, this, &TframeAVShow::btnGift2Click);
    connect(btnVideoRecvMenu, &QToolButton::clicked, this, &TframeAVShow::btnVideoRecvMenuClick);
    auto *bottom = new QHBoxLayout(pnlVideoBottom);
    bottom->setContentsMargins(3, 0, 1, 0);
    bottom->setSpacing(1);
    bottom->addWidget(imgGif);
    bottom->addWidget(lblName, 1);
    bottom->addWidget(btnGift1);
    bottom->addWidget(btnGift2);
    bottom->addWidget(btnVideoRecvMenu);
}

void TframeAVShow::buildMenu()
{
    popMenu = new QMenu(this);
    popMenu->setObjectName(QStringLiteral("popMenu"));
    miSelectChat = popMenu->addAction(QStringLiteral("选中聊天"));
    miSelectChat->setObjectName(QStringLiteral("miSelectChat"));
    miSelectGift = popMenu->addAction(QStringLiteral("选中赠送"));
    miSelectGift->setObjectName(QStringLiteral("miSelectGift"));
    miCancelMic = popMenu->addAction(QStringLiteral("取消主持"));
    miCancelMic->setObjectName(QStringLiteral("miCancelMic"));
    popMenu->addSeparator();
    miFindUser = popMenu->addAction(QStringLiteral("用户定位"));
    miFindUser->setObjectName(QStringLiteral("miFindUser"));
    // Each menu action looks up the event member through the pointer to member when it fires.
    // Events assigned after construction are therefore used, and they receive the user shown at
    // that moment.
    const auto raiser = [this](TSelectUser TframeAVShow::*event) {
        return [this, event] {
            if (this->*event)
                (this->*event)(m_shownUserID, m_shownUserName);
        };
    };
    connect(miSelectChat, &QAction::triggered, this, raiser(&TframeAVShow::OnSelectUserToChat));
    connect(miSelectGift, &QAction::triggered, this, raiser(&TframeAVShow::OnSelectUserToGift));
    connect(miCancelMic, &QAction::triggered, this, raiser(&TframeAVShow::OnCancelMic));
    connect(miFindUser, &QAction::triggered, this, raiser(&TframeAVShow::OnFindUserInUserList));
    // Decides whether the cancel entry is visible each time the menu opens.
    connect(popMenu, &QMenu::aboutToShow, this, &TframeAVShow::popMenuPopup);
}

// ---- Layout -------------------------------------------------------------------------------------------------------

void TframeAVShow::layoutVideoArea()
{
    // avngn is cleared by the destructor.
    if (!avngn)
        return;
    const QRect all = avngn->rect();
    imgVideoBack->setGeometry(all);
    fitVideoBack();
    imgFlash->setGeometry(all);
    if (pnlOnMic)
        pnlOnMic->setGeometry(all);
    // A strip 20 pixels high whose top sits 26 pixels above the bottom edge. For a height of 150
    // it covers y 124 to 143. qMax keeps it at the top when the area is under 26 pixels high.
    lblSlot->setGeometry(0, qMax(0, all.height() - 26), all.width(), 20);
    placeSpectrum();
    // A floating slot's bar sits in the column layout and places itself; a hidden fixed bar is
    // placed when Timer1Timer shows it.
    if (!m_floating && pnlVideoTop->isVisibleTo(this))
        placeToolBar();
}

// The background is shown stretched over the slot. A label scaling its picture itself would keep a scaled
// copy per slot; the slots of all rooms have the same size, so the copy of each size is made once (the same
// smooth scaling) and shared through the pixmap cache.
void TframeAVShow::fitVideoBack()
{
    if (!imgVideoBack || m_videoBack.isNull() || imgVideoBack->size().isEmpty())
        return;
    // Scales in device pixels. For 200x150 at ratio 1.5 the key holds 300x225 plus the
    // background's cacheKey, so different backgrounds or sizes never share an entry. The ratio set
    // on the copy makes it display at 200x150.
    const qreal ratio = imgVideoBack->devicePixelRatioF();
    const QSize size = imgVideoBack->size() * ratio;
    const QString key = QStringLiteral("qv-video-back-%1-%2x%3").arg(m_videoBack.cacheKey()).arg(size.width()).arg(size.height());
    QPixmap fitted;
    if (!QPixmapCache::find(key, &fitted)) {
        fitted = QPixmap::fromImage(m_videoBack.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        fitted.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, fitted);
    }
    imgVideoBack->setPixmap(fitted);
}

void TframeAVShow::placeSpectrum()
{
    // 2 pixels from the left and from the bottom of the picture; the bars take a third of its height.
    pnlSpectrum->resize(70, qMax(20, avngn->height() / 3));
    // RealHeight is kept equal to the panel's height.
    pnlSpectrum->RealHeight = pnlSpectrum->height();
    pnlSpectrum->move(2, avngn->height() - pnlSpectrum->height() - 2);
    pnlSpectrum->raise();
}

void TframeAVShow::placeToolBar()
{
    // Over the picture's top edge, as wide as the picture.
    pnlVideoTop->setGeometry(QRect(avngn->mapTo(this, QPoint(0, 0)), QSize(avngn->width(), ToolBarHeight)));
    pnlVideoTop->raise();
}

void TframeAVShow::setToolButtonsVisible(bool visible)
{
    // The close button is left out; its visibility belongs to SetFloating.
    for (QToolButton *b : {btnZoomIn, btnVideoSwitch, btnAudioSwitch, btnCaptureVideo})
        b->setVisible(visible);
}

QString TframeAVShow::stateText() const
{
    // There are four texts: floating or fixed, and own or someone else's. Only the fixed ones
    // carry m_number.
    if (m_floating)
        return m_own ? QStringLiteral("私麦 · 您正在主持") : QStringLiteral("私麦 · 正在主持");
    return m_own ? QStringLiteral("%1号麦 · 您正在主持").arg(m_number) : QStringLiteral("%1号麦 · 正在主持").arg(m_number);
}

void TframeAVShow::updateSlotText()
{
    lblSlot->setText(m_floating ? QStringLiteral("私麦 · 空闲") : QStringLiteral("%1号麦 · 空闲").arg(m_number));
}

void TframeAVShow::SetSendMute(bool on)
{
    if (m_engine)
        engineCall("SetSendMute", m_engine->SetSendMute(on ? 1 : 0));
}

void TframeAVShow::SetPlaybackVolume(int volume)
{
    if (m_engine)
        engineCall("SetPlaybackVolume", m_engine->SetPlaybackVolume(volume));
}

bool TframeAVShow::engineCall(const char *what, int32_t result) const
{
    // Zero and positive results count as success. A negative result is logged with the call's name
    // and code, and false is returned; only btnCaptureVideoClick acts on that result.
    if (result >= 0)
        return true;
    WriteLog(QStringLiteral("video slot %1: %2 failed (%3)")
                 .arg(objectName(), QLatin1String(what), QString::number(result)));
    return false;
}

// ---- Operations ---------------------------------------------------------------------------------------------------

void TframeAVShow::SetFloating()
{
    // Nothing in this frame sets m_floating back to false.
    m_floating = true;
    // The skin dresses a floating slot by this property (the fixed ones by name).
    setProperty("floating", true);
    // Re-polishing makes the style sheet evaluate the new property selector again.
    style()->unpolish(this);
    style()->polish(this);
    // The tool bar becomes the title bar: the kind at the left, the tools and the close button at the right.
    auto *bar = static_cast<QHBoxLayout *>(pnlVideoTop->layout());
    // The title label takes the spare width instead of the spacer at index 5.
    bar->setStretch(0, 1);
    bar->setStretch(5, 0);
    lblTitle->show();
    // Shows the microphone kind while a user is shown, otherwise the private-microphone word.
    lblTitle->setText(m_shownUserID ? MicKindName(m_micKind) : QStringLiteral("私麦"));
    pnlVideoTop->setCursor(Qt::SizeAllCursor);
    // Index 0 of the column puts the bar above the picture instead of over it. Timer1Timer then
    // leaves it alone.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, pnlVideoTop);
    pnlVideoTop->show();
    btnCloseVideo->show();
    // Switches the idle text to the floating form.
    updateSlotText();
}

void TframeAVShow::DisposeFrame()
{
    hide();
    // The name set in the constructor is cleared before the deferred delete.
    setObjectName(QString());
    // Deletion waits for the event loop, so a caller still on the stack, such as
    // btnCloseVideoClick, can finish.
    deleteLater();
}

void TframeAVShow::StartShow(bool own, int account, const QString &name, int level, int rank, int micKind,
                             const QString &address, int port, int streamConstant, bool streamOwn)
{
    // The user and the tools.
    setToolButtonsVisible(m_engine != nullptr);
    m_own = own;
    m_shownUserID = account;
    m_shownUserName = name;
    m_micKind = micKind;
    m_address = address;
    m_port = port;
    m_streamConstant = streamConstant;
    m_streamOwn = streamOwn;
    lblName->setText(name);
    lblName->setToolTip(PlainToolTip(QStringLiteral("%1(%2)").arg(name, QString::number(account))));
    if (m_floating)
        lblTitle->setText(MicKindName(micKind));

    // Waiting for the first picture; the spectrum of a user shown before goes.
    m_streamFailure = 0;
    lblSlot->setToolTip(QString());
    Timer1->start();
    imgVideoBack->hide();
    lblSlot->hide();
    pnlSpectrum->hide();
    // With an engine, the waiting animation runs until customEvent hides it on the first picture.
    // Without one, the on-mic view stands in for the picture.
    if (m_engine) {
        imgFlash->show();
        imgFlash->raise();
        if (m_waitMovie)
            m_waitMovie->start();
    } else {
        // This branch runs only without an engine, so pnlOnMic exists here.
        static_cast<TOnMicView *>(pnlOnMic)->SetShown(name, stateText(), own);
        pnlOnMic->show();
    }

    // The stream, with the own sound silenced so that the user does not hear himself.
    m_videoOn = true;
    // Video starts on with its button unchecked. The own sound starts off with its button checked,
    // because a checked button shows the off picture.
    m_audioOn = !own;
    btnVideoSwitch->setChecked(false);
    btnAudioSwitch->setChecked(own);
    // Tuning and the key go before OpenStream, and EnableAudio after it. A failed call is only
    // logged and does not stop the calls that follow.
    if (m_engine) {
        engineCall("SetTuningA", m_engine->SetTuningA(TuningValue));
        engineCall("SetTuningB", m_engine->SetTuningB(TuningValue));
        engineCall("SetMediaKey", m_engine->SetMediaKey(m_mediaKey.constData()));
        engineCall("OpenStream", m_engine->OpenStream(wide(address), port, streamConstant, streamOwn ? 1 : 0));
        engineCall("EnableAudio", m_engine->EnableAudio(m_audioOn ? 1 : 0));
    }

    btnGift1->setEnabled(true);
    btnGift2->setEnabled(true);
    btnVideoRecvMenu->setEnabled(true);

    // The rank picture, animated; a missing file keeps the picture the label has.
    m_rankPicture = roomrules::SlotRankPicture(level, rank);
    // For a rank picture of 12 this looks for Dat/12.gif under ProgramDir().
    const QString rankGif = ProgramDir() + QStringLiteral("Dat/%1.gif").arg(m_rankPicture);
    if (QFileInfo::exists(rankGif)) {
        if (m_rankMovie) {
            m_rankMovie->stop();
            delete m_rankMovie;
        }
        // The movie is parented to this frame but replaced and deleted explicitly, so at most one
        // exists.
        m_rankMovie = new QMovie(rankGif, QByteArray(), this);
        m_rankMovie->setScaledSize(QSize(16, 16));
        imgGif->setMovie(m_rankMovie);
        m_rankMovie->start();
    }
}

void TframeAVShow::StopShow()
{
    // The timer is stopped before the stream closes, so the tool bar is not shown again during the
    // close.
    Timer1->stop();
    if (m_engine)
        engineCall("CloseStream", m_engine->CloseStream());
    clear();
}

void TframeAVShow::clear()
{
    // Resets the user, the labels, the animations and the buttons. It leaves m_videoOn, m_audioOn,
    // the switch buttons, m_streamConstant, m_streamOwn and m_captureCount as they are.
    setToolButtonsVisible(false);
    m_own = false;
    m_shownUserID = 0;
    m_shownUserName.clear();
    m_micKind = -1;
    m_address.clear();
    m_port = 0;
    m_rankPicture = 0;
    Timer1->stop();
    lblName->clear();
    lblName->setToolTip(QString());
    imgVideoBack->show();
    m_streamFailure = 0;
    lblSlot->setToolTip(QString());
    updateSlotText();
    lblSlot->show();
    imgFlash->hide();
    if (m_waitMovie)
        m_waitMovie->stop();
    pnlSpectrum->hide();
    if (pnlOnMic)
        pnlOnMic->hide();
    if (popMenu)
        popMenu->close();
    btnGift1->setEnabled(false);
    btnGift2->setEnabled(false);
    btnVideoRecvMenu->setEnabled(false);
    if (m_rankMovie) {
        m_rankMovie->stop();
        // The label is detached from the movie before the movie is deleted.
        imgGif->setMovie(nullptr);
        delete m_rankMovie;
        m_rankMovie = nullptr;
    }
    imgGif->clear();
}

void TframeAVShow::RenameShownUser(const QString &name)
{
    // Ignored while the slot is empty.
    if (!m_shownUserID)
        return;
    m_shownUserName = name;
    lblName->setText(name);
    lblName->setToolTip(PlainToolTip(QStringLiteral("%1(%2)").arg(name, QString::number(m_shownUserID))));
    if (pnlOnMic)
        static_cast<TOnMicView *>(pnlOnMic)->SetShown(name, stateText(), m_own);
}

// ---- Tool bar -----------------------------------------------------------------------------------------------------

void TframeAVShow::Timer1Timer()
{
    if (!m_shownUserID || m_floating)
        return; // a floating slot's bar is its title bar, always shown
    const QPoint at = pnlVideoClient->mapFromGlobal(CursorPos());
    // The comparisons are strict, so the panel's edge pixels count as outside.
    const bool inside = at.x() > 0 && at.x() < pnlVideoClient->width() && at.y() > 0 && at.y() < pnlVideoClient->height();
    // Without an engine the bar is never shown.
    if (inside && m_engine) {
        placeToolBar();
        pnlVideoTop->show();
    } else {
        pnlVideoTop->hide();
    }
}

void TframeAVShow::btnZoomInClick()
{
    if (m_shownUserID && m_engine)
        engineCall("ZoomVideo", m_engine->ZoomVideo());
}

void TframeAVShow::btnVideoSwitchClick()
{
    // Qt has already toggled the check by the time clicked arrives. Setting it from m_videoOn
    // undoes that toggle when there is nothing to switch.
    if (!m_shownUserID || !m_engine) {
        btnVideoSwitch->setChecked(!m_videoOn);
        return;
    }
    m_videoOn = !m_videoOn;
    // For example, with m_videoOn true a click makes it false, and the button ends checked,
    // showing video_off.
    btnVideoSwitch->setChecked(!m_videoOn);
    engineCall("EnableVideo", m_engine->EnableVideo(m_videoOn ? 1 : 0));
    // The background covers the picture while video is off; the spectrum is raised above it either
    // way.
    imgVideoBack->setVisible(!m_videoOn);
    if (!m_videoOn)
        imgVideoBack->raise();
    pnlSpectrum->raise();
    pnlSpectrum->update();
}

void TframeAVShow::btnAudioSwitchClick()
{
    if (!m_shownUserID || !m_engine) {
        btnAudioSwitch->setChecked(!m_audioOn);
        return;
    }
    m_audioOn = !m_audioOn;
    btnAudioSwitch->setChecked(!m_audioOn);
    engineCall("EnableAudio", m_engine->EnableAudio(m_audioOn ? 1 : 0));
    // The spectrum reappears at the next OnFFTOut that carries sound.
    pnlSpectrum->hide();
}

void TframeAVShow::btnCaptureVideoClick()
{
    if (!m_shownUserID || !m_engine)
        return;
    // One level is made when missing: the user's folder exists from his sign-in.
    const QString &folder = CaptureFolder;
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder);
    QString path;
    do {
        ++m_captureCount;
        // The count is padded to three digits: user 1234 with count 7 gives 1234007.bmp, and count
        // 1000 gives 12341000.bmp. The loop skips names already taken, and the counter keeps
        // rising across users of this frame.
        path = folder + QLatin1Char('/') + QString::asprintf("%d%.3d.bmp", m_shownUserID, m_captureCount);
    } while (QFileInfo::exists(path));
    uint8_t result = 0;
    if (!engineCall("CaptureFrame", m_engine->CaptureFrame(wide(path), &result)))
        return;
    // The engine reports through the flag, and only a value of 1 reaches OnCaptureVideo.
    if (result == 1 && OnCaptureVideo)
        OnCaptureVideo(path);
}

void TframeAVShow::btnGift1Click()
{
    if (OnGiveGift)
        OnGiveGift(m_shownUserID);
}

void TframeAVShow::btnGift2Click()
{
    if (OnSelectGift)
        OnSelectGift(btnGift2->mapToGlobal(QPoint(btnGift2->width(), btnGift2->height())));
}

// ---- Menu, close button and clicks -------------------------------------------------------------------------------

void TframeAVShow::btnVideoRecvMenuClick()
{
    if (!m_shownUserID)
        return;
    popMenu->popup(QCursor::pos());
}

void TframeAVShow::popMenuPopup()
{
    // The entry is visible only for micKind 1 and, when MayCancelMic is set, only if it returns
    // true.
    miCancelMic->setVisible(m_micKind == 1 && (!MayCancelMic || MayCancelMic()));
}

void TframeAVShow::btnCloseVideoClick()
{
    // Copied before the callback, because OnCloseVideo may empty the slot and reset m_shownUserID.
    const int account = m_shownUserID;
    if (OnCloseVideo)
        OnCloseVideo(account);
    // The room normally removes the slot itself; one still showing its user empties itself and goes.
    if (account && m_shownUserID) {
        StopShow();
        DisposeFrame();
    }
}

void TframeAVShow::ShownUserClick()
{
    // Copies: an event may change the slot.
    const int account = m_shownUserID;
    const QString name = m_shownUserName;
    // All three events fire in turn with the same copied values.
    for (TSelectUser *event : {&OnSelectUserToChat, &OnSelectUserToGift, &OnFindUserInUserList})
        if (*event)
            (*event)(account, name);
}

bool TframeAVShow::StartsDrag(const QWidget *pressed, const QPoint &pos) const
{
    if (!m_floating || !pressed)
        return false;
    // A press on the picture drags only when micKind is above 1.
    if (pressed == avngn || (pnlOnMic && pressed == pnlOnMic))
        return m_micKind > 1;
    QPoint at = pos;
    if (pressed == pnlVideoTop) // the title bar counts as the slot itself
        at = pnlVideoTop->mapTo(this, pos);
    // Otherwise only a press in the frame's top 20 pixels, strictly inside its edges, starts a
    // drag. A press at y 10 on the title bar maps to about y 11 in the frame, past the 1-pixel
    // margin.
    return at.x() > 0 && at.x() < width() && at.y() > 0 && at.y() < 20;
}

// ---- Engine events ------------------------------------------------------------------------------------------------

void TframeAVShow::OnVideoOut()
{
    // Answered once the engine's call is over; one message at a time is enough.
    if (m_videoOutPosted)
        return;
    // The flag is cleared in customEvent, so any number of reports before that post a single
    // event.
    m_videoOutPosted = true;
    QCoreApplication::postEvent(this, new QEvent(VideoOutEvent));
}

void TframeAVShow::customEvent(QEvent *event)
{
    if (event->type() != VideoOutEvent) {
        QFrame::customEvent(event);
        return;
    }
    // Cleared first, so the next OnVideoOut can post again.
    m_videoOutPosted = false;
    if (!m_shownUserID)
        return; // emptied in the meantime: the background stays
    imgFlash->hide();
    if (m_waitMovie)
        m_waitMovie->stop();
    // While video is switched off, the background stays over the picture.
    if (m_videoOn)
        imgVideoBack->hide();
    placeSpectrum();
}

// Volume reports are ignored.
void TframeAVShow::OnVolumeOut(uint32_t)
{
}

namespace {

// What a failed stream is called over its slot and in the room's one system line of its kind.
struct StreamFailureWords
{
    // The reason a row stands for.
    TAVStreamFailure reason;
    // Short text shown on lblSlot.
    const char16_t *slot;
    // Sentence for the room's system line.
    const char16_t *line;
};
constexpr StreamFailureWords StreamFailureTable[] = {
    {TAVStreamFailure::NoMediaServer, u"视频服务器未连接", u"本房间的服务器没有提供音视频服务，麦上的声音和图像无法传送。"},
    {TAVStreamFailure::Unreachable, u"无法连接视频服务器", u"无法连接视频服务器，麦上的声音和图像暂时无法传送。"},
    {TAVStreamFailure::Refused, u"视频服务器拒绝了连接", u"视频服务器拒绝了连接，麦上的声音和图像无法传送。"},
    {TAVStreamFailure::NetworkBlocked, u"网络不通，音视频无法传输", u"网络不通（可能被防火墙阻止），麦上的声音和图像无法传送。"},
    {TAVStreamFailure::DeviceFailed, u"摄像头或麦克风无法使用", u"摄像头或麦克风无法使用，请检查音视频设置。"},
    {TAVStreamFailure::NotOnAir, u"对方的音视频尚未开启", u"麦上用户的音视频尚未开启。"},
};

// Linear search over the table. An unknown reason gives nullptr, and both callers then use a
// generic text.
const StreamFailureWords *streamFailureWords(int reason)
{
    for (const StreamFailureWords &w : StreamFailureTable)
        if (int(w.reason) == reason)
            return &w;
    return nullptr;
}

} // namespace

QString TframeAVShow::StreamFailureText(int reason)
{
    const StreamFailureWords *w = streamFailureWords(reason);
    return w ? QString::fromUtf16(w->slot) : QStringLiteral("音视频连接已断开");
}

QString TframeAVShow::StreamFailureLine(int reason)
{
    const StreamFailureWords *w = streamFailureWords(reason);
    return w ? QString::fromUtf16(w->line) : QStringLiteral("音视频连接已断开。");
}

void TframeAVShow::OnStreamFailed(int32_t reason)
{
    if (!m_shownUserID)
        return; // emptied in the meantime
    // Kept until StartShow or clear() sets it back to 0.
    m_streamFailure = reason;
    // No picture is coming: the waiting animation gives way to the reason.
    imgFlash->hide();
    if (m_waitMovie)
        m_waitMovie->stop();
    pnlSpectrum->hide();
    imgVideoBack->show();
    lblSlot->setText(StreamFailureText(reason));
    // The tooltip repeats the text, so the full reason can be read even if the label cuts it off.
    lblSlot->setToolTip(lblSlot->text());
    lblSlot->show();
    lblSlot->raise();
    // The slot itself stays filled; the event lets the room react.
    if (OnStreamFailure)
        OnStreamFailure(reason);
}

void TframeAVShow::OnFFTOut(const int16_t *data, int32_t length)
{
    if (!data || length <= 0)
        return;
    bool sound = false;
    // Stops at the first non-zero value: {0, 0, 3} counts as sound. All zeros leave the panel as
    // it was.
    for (int32_t i = 0; i < length && !sound; ++i)
        sound = data[i] != 0;
    if (!sound)
        return;
    pnlSpectrum->show();
    pnlSpectrum->raise();
    pnlSpectrum->SetSpectrum(data, length);
}

void TframeAVShow::OnClick()
{
    // Set by the release that ended a moved drag on the engine's picture, so that release's click
    // does not select the user.
    if (m_swallowClick) {
        m_swallowClick = false;
        return;
    }
    ShownUserClick();
}

void TframeAVShow::OnMouseDown()
{
    // A press on the picture of a private microphone drags the floating slot while the button is held.
    if (!StartsDrag(avngn, QPoint()))
        return;
    m_pressed = avngn;
    // The engine gives no event here, so the press position is read from CursorPos. The following
    // moves and the release come through the avngn branch of eventFilter.
    m_pressGlobal = CursorPos();
    m_grab = mapFromGlobal(m_pressGlobal);
    m_moved = false;
    m_dragging = true;
}

// ---- Mouse --------------------------------------------------------------------------------------------------------

bool TframeAVShow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return QFrame::eventFilter(watched, event);
    // Events on the engine's picture are never consumed here; they go on to the engine after the
    // drag bookkeeping.
    if (w == avngn) {
        if (event->type() == QEvent::Resize)
            layoutVideoArea();
        if (m_engine) {
            // The engine reads the presses on its picture; a drag its OnMouseDown started follows the pointer.
            switch (event->type()) {
            case QEvent::MouseButtonPress:
                // A new press cancels any swallow left over from an earlier drag.
                m_swallowClick = false;
                break;
            case QEvent::MouseMove:
                if (m_pressed == avngn)
                    dragEvent(w, event, false);
                break;
            case QEvent::MouseButtonRelease:
                if (m_pressed == avngn) {
                    // A release after movement makes the next OnClick be ignored.
                    m_swallowClick = m_moved;
                    m_pressed = nullptr;
                    m_dragging = false;
                }
                break;
            default:
                break;
            }
        }
        return QFrame::eventFilter(watched, event);
    }
    const bool area = w == this || w == pnlVideoTop || w == pnlVideoBottom || w == lblName || (pnlOnMic && w == pnlOnMic);
    // Returning true consumes the event. Only lblName and the on-mic view take a click on the
    // user.
    if (area && dragEvent(w, event, w == lblName || w == pnlOnMic))
        return true;
    return QFrame::eventFilter(watched, event);
}

bool TframeAVShow::dragEvent(QWidget *w, QEvent *event, bool clickable)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // The left button alone.
        if (me->button() != Qt::LeftButton || me->buttons() != Qt::LeftButton)
            return false;
        m_pressed = w;
        m_pressGlobal = me->globalPosition().toPoint();
        m_grab = mapFromGlobal(m_pressGlobal);
        m_moved = false;
        m_dragging = StartsDrag(w, me->position().toPoint());
        // The press is consumed when it starts a drag or may become a click. Otherwise m_pressed
        // is cleared and the press passes on.
        if (m_dragging || clickable)
            return true; // the rest of the press comes here
        m_pressed = nullptr;
        return false;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_pressed != w || !(me->buttons() & Qt::LeftButton))
            return false;
        const QPoint global = me->globalPosition().toPoint();
        // Manhattan distance from the press: from (100,100) to (103,104) is 7, which is compared
        // with the platform's drag distance.
        if ((global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
            m_moved = true;
        if (m_dragging && (isWindow() || parentWidget())) {
            // Kept on the screen as a window of its own, else on the room window's client area.
            const QRect area = isWindow() ? (screen() ? screen()->availableGeometry() : QRect(pos(), size()))
                                          : parentWidget()->rect();
            QPoint to = (isWindow() ? global : parentWidget()->mapFromGlobal(global)) - m_grab;
            // The frame stays inside the area. With an area from 0 to 799 and a frame 200 wide, x
            // stays between 0 and 600; qMax keeps the left bound when the frame is wider than the
            // area.
            to.setX(qBound(area.left(), to.x(), qMax(area.left(), area.right() + 1 - width())));
            to.setY(qBound(area.top(), to.y(), qMax(area.top(), area.bottom() + 1 - height())));
            move(to);
            raise();
        }
        // Every move during a press that began on w is consumed, including moves that do not drag.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_pressed != w || me->button() != Qt::LeftButton)
            return false;
        // A click needs a clickable widget, no movement past the drag distance, and a release
        // inside w.
        const bool click = clickable && !m_moved && w->rect().contains(me->position().toPoint());
        m_pressed = nullptr;
        m_dragging = false;
        if (click)
            ShownUserClick();
        return true;
    }
    default:
        return false;
    }
}
