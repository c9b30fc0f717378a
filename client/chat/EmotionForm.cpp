/*
 * Builds and runs the process's single emotion picker. LoadFacesFromText fills the catalogue, and
 * the constructor makes one TframeEmotion tab per group. A 1 ms timer then feeds the faces to
 * their tabs three at a time through loadSome, which routes each face by EmotionTabNumber and sets
 * m_loaded after the last one. ShowAt renders the frames' pages only once m_loaded is set and
 * otherwise shows the loading label; loadSome renders them itself if the picker is already showing
 * when loading ends. gPicker holds the instance shared by CreateInstance, Existing and
 * DestroyInstance.
 */
#include "EmotionForm.h"

#include "CommonServices.h"
#include "EmotionFrame.h"
#include "Gbk.h"
#include "Catalogues.h"
#include "XmlTagParser.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

// The instance CreateInstance makes and then returns on every later call; the destructor resets
// it, so Existing never returns a deleted picker.
TfrmEmotion *gPicker = nullptr;

// Faces added per turn of the event loop while the picker is built.
constexpr int FacesPerTurn = 3;

} // namespace

void LoadFacesFromText(TEmotionManager &manager, const QString &xml)
{
    // A null root, from text that does not parse, skips both loops: the catalogue gets no groups
    // or faces but is still marked loaded.
    const std::unique_ptr<TXMLTag> root = TXMLTagParser::ParseXmlText(xml);
    if (root) {
        // Groups are added in file order, and a group's position, not its type text, makes it the
        // tab that faces of type "k" reach (the k-th group).
        for (const TXMLTag *tab : TXMLTagParser::FindTags(root.get(), QStringLiteral("FaceTab"))) {
            TEmotionGroup group;
            group.type = gbk::cutText(TXMLTagParser::TagText(tab, QStringLiteral("nType")), EmotionTypeBytes);
            group.tabName = gbk::cutText(TXMLTagParser::TagText(tab, QStringLiteral("TabName")), EmotionTabNameBytes);
            manager.groups.add(group.type, group);
        }
        for (const TXMLTag *fc : TXMLTagParser::FindTags(root.get(), QStringLiteral("FC"))) {
            TEmotionFace face;
            face.fileName = gbk::cutText(TXMLTagParser::TagText(fc, QStringLiteral("FP")), EmotionFileBytes);
            face.type = gbk::cutText(TXMLTagParser::TagText(fc, QStringLiteral("nType")), EmotionTypeBytes);
            face.name = gbk::cutText(TXMLTagParser::TagText(fc, QStringLiteral("FN")), EmotionNameBytes);
            manager.faces.add(face.fileName, face);
        }
    }
    manager.loaded = true;
}

void LoadFaces(TEmotionManager &manager, const QString &folder)
{
    const QString text = TXMLTagParser::LoadGbkFile(folder + QStringLiteral("faceconfig.xml"));
    LoadFacesFromText(manager, text);
}

// Example: " 3 " gives 3, while "x" or an empty type gives 1; 0, a negative number or one beyond
// the tab count can also come back, and loadSome then drops that face.
int EmotionTabNumber(const QString &type)
{
    bool ok = false;
    const int n = type.trimmed().toInt(&ok);
    return ok ? n : 1;
}

bool IsMemberEmotion(const QString &type)
{
    return type.trimmed() != QLatin1String("1");
}

TfrmEmotion::TfrmEmotion(TEmotionManager *manager, const QString &folder)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_manager(manager)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("frmEmotion"));
    setWindowTitle(QStringLiteral("选择表情"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#frmEmotion { background: #F4F8FD; border: 1px solid #6F98C8; }"
        "QTabWidget::pane { border: 1px solid #A9C4E4; background: #FFFFFF; top: -1px; }"
        "QTabBar::tab { background: #E3EDF9; border: 1px solid #A9C4E4; padding: 3px 12px; margin-right: 2px; }"
        "QTabBar::tab:selected { background: #FFFFFF; border-bottom-color: #FFFFFF; }"
        "QLabel#lblLoading { color: #4A6A90; }"));

    auto *stack = new QStackedLayout;
    stack->setStackingMode(QStackedLayout::StackAll);
    lblLoading = new QLabel(QStringLiteral("正在加载表情......"), this);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    lblLoading->setAlignment(Qt::AlignCenter);
    pgTab = new QTabWidget(this);
    pgTab->setObjectName(QStringLiteral("pgTab"));
    pgTab->setDocumentMode(false);
    stack->addWidget(lblLoading);
    stack->addWidget(pgTab);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    outer->addLayout(stack);

    // Without a manager, the tabs come from a throwaway local catalogue; m_manager stays null, so
    // no timer starts and loadSome adds nothing.
    TEmotionManager empty;
    TEmotionManager &catalogue = m_manager ? *m_manager : empty;
    if (!catalogue.loaded)
        LoadFaces(catalogue, m_folder);
    // One frame per group, in group order, so m_frames[k-1] is the tab for face type k.
    for (int g = 0; g < catalogue.groups.count(); ++g) {
        auto *frame = new TframeEmotion(m_folder, pgTab);
        frame->OnPick = [this](const QString &file, const QString &type) { picked(file, type); };
        frame->OnClose = [this] { Close(); };
        pgTab->addTab(frame, catalogue.groups.at(g)->tabName);
        m_frames.append(frame);
    }
    pgTab->hide();
    adjustSize();
    // adjustSize runs first so that sizeHint includes the tabs; the fixed size is never below 470
    // x 250.
    setFixedSize(sizeHint().expandedTo(QSize(470, 250)));

    if (!m_manager || m_manager->faces.isEmpty()) {
        m_loaded = true;
        return;
    }
    // Decoding in batches of FacesPerTurn between other events avoids blocking the creator for the
    // whole catalogue.
    m_loader = new QTimer(this);
    m_loader->setInterval(1);
    connect(m_loader, &QTimer::timeout, this, [this] { loadSome(FacesPerTurn); });
    m_loader->start();
}

TfrmEmotion::~TfrmEmotion()
{
    if (gPicker == this)
        gPicker = nullptr;
}

// Adds at most `count` faces starting at m_next, advancing past skipped faces too, so each face is
// visited once across all calls.
void TfrmEmotion::loadSome(int count)
{
    const int total = m_manager ? m_manager->faces.count() : 0;
    for (int i = 0; i < count && m_next < total; ++i, ++m_next) {
        const TEmotionFace *face = m_manager->faces.at(m_next);
        const int tab = EmotionTabNumber(face->type);
        // Example: with 4 tabs, type "3" goes to m_frames[2], while "0" or "7" is skipped.
        if (tab >= 1 && tab <= m_frames.size())
            m_frames[tab - 1]->AddFace(*face);
    }
    if (m_next < total)
        return;
    // m_loader is null when the constructor returned early.
    if (m_loader)
        m_loader->stop();
    m_loaded = true;
    // A picker that is showing already gets its pages now.
    if (isVisible()) {
        for (TframeEmotion *frame : m_frames)
            frame->RenderPages();
        pgTab->show();
        lblLoading->hide();
    }
}

// Loads all remaining faces at once; the loop in loadSome stops at the catalogue's end, so the
// huge count never runs past it.
void TfrmEmotion::FinishLoading()
{
    if (!m_loaded)
        loadSome(std::numeric_limits<int>::max());
}

TfrmEmotion *TfrmEmotion::Existing()
{
    return gPicker;
}

TfrmEmotion *TfrmEmotion::CreateInstance(TEmotionManager *manager, const QString &folder)
{
    if (!gPicker)
        gPicker = new TfrmEmotion(manager, folder);
    return gPicker;
}

void TfrmEmotion::DestroyInstance()
{
    delete gPicker;
    gPicker = nullptr;
}

int TfrmEmotion::TabCount() const
{
    return int(m_frames.size());
}

TframeEmotion *TfrmEmotion::Frame(int tab) const
{
    return tab >= 0 && tab < m_frames.size() ? m_frames[tab] : nullptr;
}

// Each axis is checked on its own. Example: screen right 1919, point x 1700, width 470: 2170 >
// 1920, so x becomes 1230.
QPoint TfrmEmotion::PlaceAt(const QPoint &point, const QSize &size, const QRect &screen)
{
    QPoint at = point;
    if (at.x() + size.width() > screen.right() + 1)
        at.setX(point.x() - size.width());
    if (at.y() + size.height() > screen.bottom() + 1)
        at.setY(point.y() - size.height());
    return at;
}

void TfrmEmotion::ShowAt(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    move(screen ? PlaceAt(point, size(), screen->geometry()) : point);
    // Rendering on each show also sends every tab back to its first page.
    if (m_loaded) {
        for (TframeEmotion *frame : m_frames)
            frame->RenderPages();
        pgTab->show();
    } else {
        pgTab->hide();
    }
    lblLoading->setVisible(!m_loaded);
    show();
    // Always on top already; activation lets it close when the user clicks elsewhere.
    activateWindow();
}

void TfrmEmotion::Close()
{
    hide();
}

void TfrmEmotion::picked(const QString &fileName, const QString &type)
{
    // The owner's callback may show a box or insert into its editor; the picker is closed first.
    const TPickEvent pick = OnPick;
    Close();
    if (pick)
        pick(fileName, type);
}

void TfrmEmotion::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        Close();
}

void TfrmEmotion::hideEvent(QHideEvent *e)
{
    // Each frame's hint is a separate top-level window, so it is hidden here together with the
    // preview and its movie.
    for (TframeEmotion *frame : m_frames)
        frame->HidePreview();
    QWidget::hideEvent(e);
}
