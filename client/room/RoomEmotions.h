#pragma once
// The room's emotions and colour words: the "表情" button opens the process's emotion picker at the point
// where the mouse went down on it and inserts the picked face into the chat input (member faces only for
// members); the "彩字" menu lists the colour word catalogue and sends the chosen word's code when the room
// allows colour words; a received colour word is looked up in the catalogue and shown as a public line.
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;
class TRoomChat;
class TfrmEmotion;
class TColorWordManager;
struct TRoomContext;

namespace roomemotions {

// A member face (type not "1") picked by a user whose room level is 1 or less or whose rank is 100 or less.
bool MemberEmotionRefused(const QString &type, int roomLevel, int rank);
inline constexpr char MemberEmotionRefusal[] = "您还不能发送会员表情，升级成VIP后才可以使用！";
inline constexpr char ColorWordsBlocked[] = "本房间屏蔽了彩字功能。";

} // namespace roomemotions

class TRoomEmotions
{
public:
    // Loads the colour word catalogue (once per process) and fills the chat frame's "彩字" menu.
    TRoomEmotions(TRoomContext &context, TRoomChat &chat);
    ~TRoomEmotions();

    // The mouse went down on "表情" at this screen point; the click opens the picker there.
    void btnSelectEmotionPress(const QPoint &globalPos);
    void btnSelectEmotionClick();
    // Opens the process's picker at a point for another input of the room (the horn and notice dialogs),
    // which takes any emotion (no member rule there): insert gets the emotions folder and the file picked.
    // `over`: a modal dialog the picker serves; the picker stays usable above it.
    void OfferPicker(const QPoint &at, const std::function<void(const QString &folder, const QString &file)> &insert,
                     QWidget *over = nullptr);
    // A face picked in the picker while this room owns it.
    void EmotionPicked(const QString &fileName, const QString &type);
    // Item `index` (from 0) of the "彩字" menu.
    void ColorWordClick(int index);
    void OnColorWord(const char *senderName, const char *receiverName, const char *chatText, int32_t sender,
                     int32_t receiver, int16_t senderLevel, int16_t senderRank, int16_t receiverLevel,
                     int16_t receiverRank, int32_t senderSeal, int32_t receiverSeal);

    const TColorWordManager *ColorWords() const { return m_words; }
    // The picker the button opens (the room context's); replaceable.
    std::function<TfrmEmotion *()> Picker;

private:
    TRoomContext &m_context;
    TRoomChat &m_chat;
    TColorWordManager *m_words = nullptr;
    TColorWordManager *m_ownWords = nullptr; // without a resource module
    QPoint m_pressPos;
    // The picker this room last opened: it outlives the room, which lets go of it when it closes.
    QPointer<TfrmEmotion> m_opened;
};
