/*
 * Routes the engine's room text events into the room window's display widgets: the note strip, the
 * horn view and the chat frame's two rolling tip strips. Each event turns its GBK C string into a
 * QString, and a null pointer becomes an empty string. The constructor creates the note and horn
 * widgets under the given parent and a TRoomHorns, and points the chat's RelayAsNotice hook at
 * that object. Init then loads the note's background and the horn's template.
 */
#include "RoomNotices.h"

#include "ChatText.h"
#include "ChatViewFrame.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "HTMLRoomNote.h"
#include "HtmlChatView.h"
#include "NoticeRules.h"
#include "RollingTipPanel.h"
#include "RoomChat.h"
#include "RoomContext.h"
#include "RoomHorns.h"

#include <QFileInfo>

TRoomNotices::TRoomNotices(TRoomContext &context, QWidget *window, TRoomChat *chat, QWidget *parent)
    : m_context(context)
    , m_chat(chat)
{
    m_note = new THTMLRoomNote(parent); // the note is a room master's text: pictures only from safe places
    m_horn = new THtmlChatView(parent);
    m_horn->setObjectName(QStringLiteral("ChatHorn"));
    m_horn->setFixedHeight(58);
    m_horns = std::make_unique<TRoomHorns>(context, window, chat);
    // The lambda holds this, so the chat may call the hook only while this object and its horns
    // object exist.
    chat->RelayAsNotice = [this](const QString &html) { m_horns->RelayAsNotice(html); };
}

TRoomNotices::~TRoomNotices() = default;

void TRoomNotices::Init()
{
    // The note picture of the program folder when there is one, else the colour.
    const QString notePicture = ProgramDir() + QStringLiteral("Dat/NoteBK.bmp");
    m_note->InitNote(QFileInfo::exists(notePicture) ? notePicture : QString(), QStringLiteral("#FEE9BC"));
    m_horn->Init();
}

void TRoomNotices::OnRoomNote(const char *text)
{
    m_note->SetNote(text ? gbk::decode(QByteArray(text)) : QString());
}

void TRoomNotices::OnHornLine(const char *html)
{
    // Each horn line gets the chat's line terminator appended; a null pointer still adds an empty
    // line.
    m_horn->AddLine((html ? gbk::decode(QByteArray(html)) : QString()) + QLatin1String(ChatLineEnd));
}

void TRoomNotices::OnRollingTip(const char *text, int number)
{
    TframeChatView *frame = m_chat->frameChatView();
    // The rules' TipStripFor picks the strip: Lower goes to the frame's RollingTipPanel, and any
    // other answer goes to pnlTop.
    TRollingTipPanel *strip =
        roomrules::TipStripFor(number) == roomrules::TTipStrip::Lower ? frame->RollingTipPanel : frame->pnlTop;
    strip->ShowTip(text ? gbk::decode(QByteArray(text)) : QString());
}

