#pragma once
// The resource module: the first object the program creates and the last it destroys. It holds what many
// windows share: the program folder, the two skins, the shared image lists, the catalogues, the word
// filter list, the seal list and the resource library.
//
// Skins are Qt style sheets read from "SkinRes/Default/skin1.skn" and "skin2.skn" (UTF-8). Skin 1 is
// the skin of every window; start-up applies it to the whole application with applySkin1(). Skin 2 is
// the skin of the room window's frame; the room window applies it to its frame widget with applySkin2(),
// where its rules take precedence over skin 1 for that frame and what it holds. A missing skin file
// leaves that skin empty and applying it changes nothing.
#include "Catalogues.h"
#include "ImageList.h"
#include "ResDLL.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <future>
#include <memory>

class QApplication;
class QWidget;

// Set at sign-in; when non-zero a room prefers a video server's alternate address.
extern qint16 gAlternateAddressSwitch;
// Number of rooms entered in this process; passed to the engine when entering a room.
extern qint32 gRoomsEnteredCount;

class TgResModule
{
public:
    // Creation, in this order: the two process-wide values above set to 0; the application-wide exception
    // handler installed (the message goes to WriteLog); the program folder stored (ProgramDir()); the
    // resource library opened; the skins read; the catalogues created empty; the word filter list read;
    // the seal list created empty; the image lists filled from the resource library.
    TgResModule();
    // Frees the resource library, the seal list, the emotion catalogue, both gift catalogues, then the
    // colour word catalogue and the word filter list; removes the exception handler.
    ~TgResModule();

    TgResModule(const TgResModule &) = delete;
    TgResModule &operator=(const TgResModule &) = delete;

    // Folder of the executable with a trailing '/', as it was at creation.
    const QString &programDir() const { return m_programDir; }

    TResDLL *resDll() const { return m_resDll.get(); }

    // Style sheet texts; empty when the file was missing.
    const QString &storedSkin1() const { return m_storedSkin1; }
    const QString &storedSkin2() const { return m_storedSkin2; }
    void applySkin1(QApplication &app) const;
    void applySkin2(QWidget &roomFrame) const;

    TEmotionManager *emotionManager() const { return m_emotions.get(); }
    TGiftInfoManager *giftManager() const { return m_gifts.get(); }           // GiftItem/gift.xml
    TGiftInfoManager *worldGiftManager() const { return m_worldGifts.get(); } // GiftItem/WorldGift.xml
    // The gift catalogues' loading thread, started once (by the hall when it is created): loads
    // GiftItem/gift.xml, then GiftItem/WorldGift.xml. Nothing else touches the catalogues until it is done;
    // a room waits for it before it fills its gift panel.
    void startGiftLoading();
    // Waits until the loading thread has finished (starting it first when nobody has).
    void waitGiftLoading();
    TColorWordManager *colorWordManager() const { return m_colorWords.get(); }
    // The lines of Filter.txt in file order; empty when the file could not be read.
    const QStringList &filterList() const { return m_filterList; }
    TSealList *sealList() const { return m_sealList.get(); }

    // "UserLevel" pictures first, then "UserOrder".
    TImageList imgLstUserOrder{16, 16};
    TImageList FaceList{40, 40, QColor(255, 255, 225)};
    TImageList imgLstMicro{16, 16};
    TImageList imgLstNavigation{42, 41};
    TImageList imgSeal{65, 32};
    TPngList PngSeal{45, 22};
    // The user list's badge store (picture 0 is the manager badge), read from resource ("pngUserList",
    // "PNG") of the resource library.
    TPngList pngUserList;

    // Reads a text file of GBK lines (a UTF-8 byte order mark switches to UTF-8): one entry per line,
    // CR LF, LF or CR ending a line, no entry for a final line end. False with the failure's text in
    // `error` when the file cannot be read.
    static bool readLines(const QString &path, QStringList &lines, QString &error);

private:
    void loadSkins();
    void loadFilterList();
    void loadImageLists();

    QString m_programDir;
    std::unique_ptr<TResDLL> m_resDll;
    QString m_storedSkin1;
    QString m_storedSkin2;
    std::unique_ptr<TEmotionManager> m_emotions;
    std::unique_ptr<TGiftInfoManager> m_gifts;
    std::unique_ptr<TGiftInfoManager> m_worldGifts;
    std::future<void> m_giftLoading;
    std::unique_ptr<TColorWordManager> m_colorWords;
    QStringList m_filterList;
    std::unique_ptr<TSealList> m_sealList;
};

// Set by start-up right after the module's creation; cleared when that module is destroyed.
extern TgResModule *gResModule;
