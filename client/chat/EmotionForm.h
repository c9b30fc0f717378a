#pragma once
// The emotion picker: a borderless tool window "选择表情" with one tab per emotion group, each a grid frame
// (TframeEmotion). There is one picker for the process, built once and hidden between uses; each owner sets
// its pick callback and shows it at the cursor position recorded when the mouse went down on its "表情"
// button. The picker closes when it loses activation, when a face is picked, or by "关闭".
//
// The catalogue "faceconfig.xml" of the emotions folder (LoadFaces) lists the groups ("FaceTab": "nType",
// "TabName") and the faces ("FC": "FP" file name, "nType" type, "FN" display name). A face's type also
// selects its tab by number (1 the first group in file order; a type that is no number counts as 1); a face
// whose type is not "1" is a member emotion.
//
// The pictures are decoded while the picker is being built, a few faces per turn of the event loop, so the
// window that creates it stays responsive; until then the picker shows "正在加载表情......".
#include "Catalogues.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QTabWidget;
class QTimer;
class TframeEmotion;

// Byte limits of the catalogue's texts (GBK bytes; longer texts are cut).
constexpr int EmotionTypeBytes = 2;
constexpr int EmotionTabNameBytes = 10;
constexpr int EmotionFileBytes = 10;
constexpr int EmotionNameBytes = 20;

// Reads folder + "faceconfig.xml" (GBK) into the catalogue: groups and faces in file order. A missing or
// unreadable file gives an empty catalogue. Marks the catalogue loaded whatever happens.
void LoadFaces(TEmotionManager &manager, const QString &folder);
// The same from the file's text.
void LoadFacesFromText(TEmotionManager &manager, const QString &xml);
// The tab number of a face type: the type read as a number, 1 when it is none.
int EmotionTabNumber(const QString &type);
// A member emotion: its type, trimmed, is not "1".
bool IsMemberEmotion(const QString &type);

class TfrmEmotion : public QWidget
{
public:
    using TPickEvent = std::function<void(const QString &fileName, const QString &type)>;

    // Builds the picker for the catalogue (loading it first when nobody has) and the emotions folder (with a
    // trailing '/'). The pictures load in the background; FinishLoading completes it at once.
    TfrmEmotion(TEmotionManager *manager, const QString &folder);
    ~TfrmEmotion() override;

    // Creates the process's picker unless there is one (the hall does this at its creation); returns it.
    static TfrmEmotion *CreateInstance(TEmotionManager *manager, const QString &folder);
    // Destroys the process's picker (at exit, and between tests).
    static void DestroyInstance();

    // Places the picker with its top left corner at the point, moved left or up by its own size where it
    // would leave the screen, and shows it.
    void ShowAt(const QPoint &point);
    // Where ShowAt puts the top left corner on a screen with these bounds.
    static QPoint PlaceAt(const QPoint &point, const QSize &size, const QRect &screen);
    void Close();

    bool Loaded() const { return m_loaded; }
    void FinishLoading();
    int TabCount() const;
    TframeEmotion *Frame(int tab) const;

    // Set by each owner before ShowAt, with the owner itself (an owner that goes away clears both).
    TPickEvent OnPick;
    const void *Owner = nullptr;
    // The process's picker if it exists (never creates it).
    static TfrmEmotion *Existing();

    QLabel *lblLoading;
    QTabWidget *pgTab;

protected:
    void changeEvent(QEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void loadSome(int count);
    void picked(const QString &fileName, const QString &type);

    TEmotionManager *m_manager;
    QString m_folder;
    QList<TframeEmotion *> m_frames;
    int m_next = 0; // next face of the catalogue to add
    bool m_loaded = false;
    QTimer *m_loader = nullptr;
};
