#include "RoomNotices.h"

#include "ChatText.h"
#include "CommonServices.h"
#include "Gbk.h"
#include "HtmlChatView.h"
#include "RoomContext.h"
#include "SafeDocuments.h"

#include <QFileInfo>
#include <QTextBrowser>

TRoomNotices::TRoomNotices(TRoomContext &context, QWidget *parent)
    : m_context(context)
{
    m_note = new TSafeTextBrowser(parent); // the note is a room master's text: pictures only from safe places
    m_note->setObjectName(QStringLiteral("HTMLRoomNote"));
    m_note->setOpenLinks(false);
    m_note->setOpenExternalLinks(false);
    m_note->setContextMenuPolicy(Qt::NoContextMenu);
    m_note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_note->setFixedHeight(28);
    m_note->document()->setDocumentMargin(3);
    m_horn = new THtmlChatView(parent);
    m_horn->setObjectName(QStringLiteral("ChatHorn"));
    m_horn->setFixedHeight(58);
}

void TRoomNotices::Init()
{
    // The note picture of the program folder when there is one, else the colour.
    const QString notePicture = ProgramDir() + QStringLiteral("Dat/NoteBK.bmp");
    m_note->setStyleSheet(
        QFileInfo::exists(notePicture)
            ? QStringLiteral("QTextBrowser#HTMLRoomNote { border: 1px solid #E8C88A; background-color: #FEE9BC;"
                             " background-image: url(\"%1\"); }")
                  .arg(notePicture)
            : QStringLiteral("QTextBrowser#HTMLRoomNote { border: 1px solid #E8C88A; background-color: #FEE9BC; }"));
    m_horn->Init();
}

void TRoomNotices::OnRoomNote(const char *text)
{
    m_note->setHtml(text ? gbk::decode(QByteArray(text)) : QString());
}

void TRoomNotices::OnHornLine(const char *html)
{
    m_horn->AddLine((html ? gbk::decode(QByteArray(html)) : QString()) + QLatin1String(ChatLineEnd));
}

void TRoomNotices::OnRollingTip(const char *, int)
{
    ReportNotHandledYet("OnRollingTip");
}

