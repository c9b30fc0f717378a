// Screenshot of the user list with 60 users of mixed ranks, for looking at it (not a test).
//   userlist_shot [program folder] [output.png]
// Uses the program folder's ResModule.rcc and skins when they are there (build the qvinstalldata target),
// shows a selected row and a hover hint, and also writes <output>-frames.png (the top rows at the four
// frames of the icon animation, side by side), <output>-end.png (scrolled to the end) and
// <output>-managers.png (the managers tab).
#include "CommonServices.h"
#include "HintWindow.h"
#include "ImageList.h"
#include "ResModule.h"
#include "UserListPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

// A seal picture of the list's size (the room loads the real ones from Seal/ on demand).
QImage sealPicture(const QString &text, QColor colour)
{
    // 45 by 22 is the cell size of the seal list that main creates, so each picture fills one cell
    // exactly; the transparent fill leaves only the frame and the text visible over the row.
    QImage img(45, 22, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.5));
    p.drawRoundedRect(QRectF(1.5, 2.5, 42, 17), 4, 4);
    // Only called after main has run MapChineseFonts, so the family named here is looked up after
    // that mapping.
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    // The text box starts at y 2 and is 18 high, so the centred text sits inside the rounded frame
    // drawn from 2.5 to 19.5.
    p.drawText(QRect(0, 2, 45, 18), Qt::AlignCenter, text);
    return img;
}

// Fields follow AddUser's parameters after the id, in the same order, so main can pass them
// straight through; seal is -1 for none or an index into the two seal pictures main adds (0 or 1).
struct RoomUser
{
    const char *name;
    int level, rank, star, mic, face;
    bool camera, invisible, banned;
    int seal;
};

// 32 rows here plus the 28 plain names make the 60 users of the picture; ids are given in this
// order from 10001, so the third row gets 10003 and the ninth 10009.
const RoomUser kRoom[] = {
    {"城主大人", 100, 1060, 0, 0, 3, true, false, false, -1},
    {"城后娘娘", 200, 1070, 0, 0, 8, false, false, false, 0},
    {"室主老张", 50, 1010, 0, 1, 12, true, false, false, -1},
    {"副室主小李", 49, 1020, 0, 0, 5, true, false, false, -1},
    {"副室主Amy", 49, 100, 0, 0, 22, false, false, false, 1},
    {"财主王", 1, 1050, 0, 0, 14, true, false, false, -1},
    {"超级大亨", 1, 1040, 0, 2, 9, false, false, false, -1},
    {"大亨赵", 1, 1030, 0, 0, 17, true, false, false, -1},
    {"风云天后", 1, 2030, 0, 1, 30, true, false, false, 0},
    {"超级主持Lily", 1, 2025, 0, 0, 31, true, false, false, -1},
    {"鲜花之星", 1, 2012, 2016, 0, 27, true, false, false, -1},
    {"最佳MC小雨", 1, 2015, 0, 3, 25, true, false, false, -1},
    {"五星主持", 1, 2014, 0, 0, 33, false, false, false, -1},
    {"代理商周", 25, 2500, 0, 0, 4, false, false, false, -1},
    {"四星主持", 1, 2013, 0, 0, 28, true, false, false, -1},
    {"三星主持阿杰", 1, 2012, 0, 0, 11, false, false, false, -1},
    {"二星主持", 1, 2011, 0, 0, 35, false, false, false, -1},
    {"一星主持", 1, 2010, 0, 4, 2, true, false, false, -1},
    {"黄VIP刘", 1, 1020, 0, 0, 6, false, false, false, -1},
    {"蓝VIP陈", 1, 1010, 0, 0, 7, true, false, false, -1},
    {"体验超管", 1, 1022, 0, 0, 13, false, false, false, -1},
    {"超管Leo", 1, 1060, 0, 0, 1, true, false, false, -1},
    {"至尊黄", 1, 1070, 0, 0, 10, false, false, false, -1},
    {"尊龙", 1, 1080, 0, 0, 16, false, false, false, -1},
    {"站长", 255, 100, 0, 0, 0, false, false, false, -1},
    {"客服小美", 235, 100, 0, 0, 19, false, false, false, -1},
    {"运营", 80, 1010, 0, 0, 20, false, false, false, -1},
    {"巡管(隐身)", 70, 100, 0, 0, 21, false, true, false, -1},
    {"区长", 60, 100, 0, 0, 23, false, false, false, -1},
    {"房管小王", 30, 100, 0, 0, 24, false, false, false, -1},
    {"临时管理", 29, 100, 0, 0, 26, false, false, false, -1},
    {"超级小游客", 1, 1090, 0, 0, 29, false, false, false, -1},
};

// main reads exactly 28 entries by index, so the loop bound must change with this list.
const char *const kPlainNames[] = {
    "快乐的鱼", "sunshine", "张三", "李四", "王五", "小猫咪", "夜空中最亮的星", "Tom&Jerry", "路人甲",
    "清风", "阿强", "MoonLight", "赵六", "孙悟空", "一叶知秋", "小红帽", "Kevin", "冰淇淋", "老王隔壁",
    "星辰大海", "雨后彩虹", "Cindy", "大白", "蓝天白云", "小飞侠", "开心果", "听风", "猪猪侠",
};

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so the variable is set before that
    // and only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MapChineseFonts();
    // Without arguments the folder comes from QV_PROGRAM_DIR and the picture goes to userlist.png
    // in the working folder.
    const QString programDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QV_PROGRAM_DIR);
    const QString output = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("userlist.png");
    SetProgramDir(QDir(programDir).absolutePath() + QLatin1Char('/'));

    // Stays null when the folder has no ResModule.rcc; every later use checks it and passes null
    // image lists and zero counts instead.
    std::unique_ptr<TgResModule> res;
    if (QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("ResModule.rcc")))) {
        res = std::make_unique<TgResModule>();
        // The application gets applySkin1 here; the frame gets applySkin2 only after the panel has
        // been put into it.
        res->applySkin1(app);
    } else {
        std::fprintf(stderr, "no ResModule.rcc in %s: the list is drawn without pictures\n", qPrintable(programDir));
    }

    TPngList seals(45, 22);
    seals.add(sealPicture(QStringLiteral("鉴定"), QColor(200, 30, 30)));
    seals.add(sealPicture(QStringLiteral("称赞"), QColor(30, 110, 200)));

    QWidget frame; // stands in for the room window's frame
    frame.setObjectName(QStringLiteral("frmRoomFrame"));
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new TUserListPanel(&frame);
    layout->addWidget(panel);
    if (res)
        res->applySkin2(frame);
    // Stopped so the animation advances only where main invokes the timeout itself, which keeps
    // the four frames one tick apart.
    panel->UpdateTimer()->stop();
    panel->SetImages(res ? &res->imgLstUserOrder : nullptr, &seals, res ? &res->pngUserList : nullptr);

    // kRoom takes ids 10001 to 10032 and the plain names 10033 to 10060.
    int id = 10001;
    for (const RoomUser &s : kRoom)
        panel->AddUser(id++, QString::fromUtf8(s.name), s.level, s.rank, s.star, s.mic, s.face, s.camera, s.invisible,
                       s.banned, s.seal);
    // For i from 0 to 27: rank 1010 when i is 0, 4, 8 and so on (7 users), microphone 2 at i 0, 9,
    // 18 and 27, face (i*7)%39 (i = 6 gives 3), a camera every third user, a ban only at i 5 and
    // seal 1 only at i 11.
    for (int i = 0; i < 28; ++i)
        panel->AddUser(id++, QString::fromUtf8(kPlainNames[i]), 1, i % 4 == 0 ? 1010 : 100, 0, i % 9 == 0 ? 2 : 0,
                       (i * 7) % 39, i % 3 == 0, false, i == 5, i == 11 ? 1 : -1);
    // The own account becomes the third kRoom row.
    panel->SetUserID(10003);
    frame.resize(262, 640);
    frame.show();
    QApplication::setActiveWindow(&frame);
    // Lets the layout and the captions, which follow the counters at a later turn of the event
    // loop, settle before the counts are printed.
    QApplication::processEvents();

    std::printf("users %d, rows %d, captions %s | %s | %s, images %d, badges %d\n", panel->UserList().Count(),
                panel->Model()->rowCount(), qPrintable(panel->Tabs()->tabText(0)),
                qPrintable(panel->Tabs()->tabText(1)), qPrintable(panel->Tabs()->tabText(2)),
                res ? res->imgLstUserOrder.count() : 0, res ? res->pngUserList.count() : 0);

    // The frames of the animation: the top rows, four ticks of 250 ms, side by side.
    const QRect top(0, 0, panel->ListView()->viewport()->width(), 22 * 12);
    // Four grabs with three 6-pixel gaps between them: a viewport 242 wide gives 4*242+18 = 986
    // pixels; the height is 22*12 = 264.
    QImage frames(top.width() * 4 + 3 * 6, top.height(), QImage::Format_ARGB32);
    frames.fill(Qt::white);
    {
        QPainter p(&frames);
        for (int i = 0; i < 4; ++i) {
            // Each grab is taken before its tick, so the first image shows the state before any
            // tick and the last one the state after three.
            p.drawImage(i * (top.width() + 6), 0, panel->ListView()->viewport()->grab(top).toImage());
            // Calls the timer's timeout signal directly, which runs one animation step at once
            // while the timer itself stays stopped.
            QMetaObject::invokeMethod(panel->UpdateTimer(), "timeout");
            QApplication::processEvents();
        }
    }
    // For "out/userlist.png" this writes "out/userlist-frames.png"; completeBaseName drops only
    // the last suffix.
    frames.save(QFileInfo(output).path() + QLatin1Char('/') + QFileInfo(output).completeBaseName()
                + QStringLiteral("-frames.png"));

    // A selected row and the hint over a name.
    panel->ShowUser(10009);
    // Row 6, column 3: the name cell of the seventh row in the list's order.
    const QModelIndex hover = panel->Model()->index(6, 3);
    const QPoint at = panel->ListView()->visualRect(hover).center();
    // A move without buttons to the cell centre, sent straight to the viewport, is what makes the
    // panel show its hint.
    QMouseEvent move(QEvent::MouseMove, at, panel->ListView()->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel->ListView()->viewport(), &move);
    QApplication::processEvents();

    QImage shot = frame.grab().toImage();
    // The hint is placed in global coordinates, so it is painted over the frame's grab at its
    // position mapped into the frame.
    if (panel->HintWindow()->isVisible()) {
        QPainter p(&shot);
        p.drawImage(frame.mapFromGlobal(panel->HintWindow()->pos()), panel->HintWindow()->grab().toImage());
    }
    // Only a failure to write the main picture ends the program with 1; the other pictures' saves
    // are not checked.
    if (!shot.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(output));

    // The end of the list, and the managers tab.
    const QString base = QFileInfo(output).path() + QLatin1Char('/') + QFileInfo(output).completeBaseName();
    // The hint is hidden before the list is scrolled and the tab is changed.
    panel->HintWindow()->HideHint();
    panel->ListView()->scrollToBottom();
    QApplication::processEvents();
    frame.grab().save(base + QStringLiteral("-end.png"));
    // Tab 1 is the managers tab; processEvents lets the list move to that page and rebuild before
    // the grab.
    panel->Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    frame.grab().save(base + QStringLiteral("-managers.png"));
    return 0;
}
