#pragma once
// The chat area of the room window: the public view above, the private view below with the font bar,
// the tool row and the input box at the bottom, and two tip strips. It keeps the chat target
// (everybody or one user), writes the sender's own echo, sends chat text through OnSendChat and owns the
// menus the tool row opens.
//
// The room window embeds the frame, assigns its events and takes over several controls: it disconnects
// the frame from a control's signal (QObject::disconnect(control, nullptr, frame, nullptr)) and connects
// its own handler, which applies the room's rules and then calls the frame's operations. The input box's
// Enter runs btnSendMsgClick until the room assigns hceChat->OnEnterChat itself.
#include "ChatText.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class THtmlChatEdit;
class THtmlChatView;
class TframeFont;
class TMaskOffSet;
class TRollingTipPanel;

class TframeChatView : public QWidget
{
    Q_OBJECT
public:
    // The blocked words the own echo is filtered with; the room hands over its own list. Unset: none.
    std::function<QStringList()> WordFilter;
    // The user's message blocking switches, offered by the blocking button's menu; the room hands over its
    // own. Null: the menu stays empty.
    TMaskOffSet *MaskOptions = nullptr;
    using TSendChatEvent = std::function<void(int AUserIDTo, const QString &ANickNameTo, bool AIsStealthily,
                                              bool AIsAutoReply, const QString &AHtml)>;
    using TOnChangeFont = std::function<void(const QString &Astr)>;

    explicit TframeChatView(QWidget *parent = nullptr);

    // Chat target: 0 everybody, above 0 a user, -1 no target selected.
    void SetChatTarget(int account, const QString &nickName);
    void RenameChatTarget(int account, const QString &nickName);
    void RemoveChatTarget(int account);
    void GetChatTarget(int &account, QString &nickName) const;
    // Echo into the private view, then OnSendChat (see the sending rules in the source).
    void SendChatLine(const QString &chatText);
    // OnSendChat to the current target without echo, not private, not auto reply (colour words).
    void SendText(const QString &chatText);
    void ShowSystemMessage(const QString &html);
    // Loads the font bar from a font text, applies the font to the input box and hides the font bar.
    void LoadChatFont(const QString &fontText);
    void ChatFontChanged(const TChatFont &font, const QString &fontText);
    // The target accounts parallel to the combo's items, in decimal.
    const QStringList &TargetIDs() const { return m_targetIds; }

    int ChatTargetID = 0;
    QString ChatTargetName = QStringLiteral("大家");
    bool AutoReplyOn = false;
    QString AutoReplyText;
    TSendChatEvent OnSendChat;
    TOnChangeFont OnChangeFont;

    // Handlers.
    void btnSendMsgClick();
    void cbbNickNameToChange();
    void btnSelectFontClick();
    void btnVIPEmotionClick();
    void btnMaskOffSetClick();
    void btnAutoReplyClick();
    void btnClearScreenClick();
    void btnLabaClick();
    void ckScrollClick();
    void N1Click();
    void N2Click();
    void N3Click();
    void N5Click();
    void ShortCutReplyClick(QAction *item);

    // Controls, by their component names.
    TRollingTipPanel *pnlTop;          // upper tip strip
    THtmlChatView *hcvPublic;
    TRollingTipPanel *RollingTipPanel; // lower tip strip under the public view
    QSplitter *bsSkinSplitter1;
    THtmlChatView *hcvPrivate;
    QWidget *pnlFont;
    TframeFont *frmFont;
    QWidget *pnlTools;
    QLabel *lblTo;
    QComboBox *cbbNickNameTo;
    QCheckBox *ckStealthily;
    QToolButton *btnSelectFont;
    QToolButton *btnSelectEmotion;
    QToolButton *btnVIPEmotion;
    QToolButton *btnLaba;
    QToolButton *btnRoomNotice;
    QToolButton *btnMaskOffSet;
    QToolButton *btnClearScreen;
    QToolButton *btnShakeSomeBody;
    QToolButton *btnBet;
    QToolButton *btnFavorites;
    QCheckBox *ckScroll;
    QPushButton *btnAutoReply; // dynamic property "tag": 1 auto reply off, 0 on
    THtmlChatEdit *hceChat;
    QPushButton *btnSendMsg;

    QMenu *popClear;
    QAction *N1;
    QAction *N2;
    QAction *N3;
    QAction *N5;
    QMenu *popShortCutReply;
    QMenu *popAutoReply;
    QMenu *popColorWord;
    QMenu *popMaskOffType;
    QMenu *popNotify;
    QAction *miLaba;
    QAction *miSendSystem;
    QMenu *popIcoInfo;
    QAction *MenuItem1;

    // How the frame opens a menu (at the cursor); tests replace it to see which menu opens.
    std::function<void(QMenu *menu)> PopupMenu;

private:
    void selectTarget(int index);

    QStringList m_targetIds;
};
