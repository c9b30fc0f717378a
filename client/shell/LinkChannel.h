#pragma once
// Hands an outside link (a "room:" address the desktop started the program with) to the client that is
// already running for the same user. The first client listens on a local socket in the user's runtime
// folder ($XDG_RUNTIME_DIR, private to him); a later start with a link connects, sends it and ends.
//
// Wire: the link as UTF-8 followed by '\n', at most MaxLinkBytes; the listener answers one byte '1' once
// it took the link. Whatever the link says is checked by whoever receives it, like a link of a web page.
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

class TLinkChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxLinkBytes = 4096;

    // `name`: the socket's path; empty for DefaultName().
    explicit TLinkChannel(const QString &name = QString(), QObject *parent = nullptr);
    ~TLinkChannel() override;

    // The socket of this user: "<runtime folder>/quilvane-chatroom.sock"; without a runtime folder, a name
    // in the temporary folder that carries the user's id (the socket is then made for its owner only).
    static QString DefaultName();

    // Starts listening. False when another client of this user already listens (a socket left by a
    // client that ended is taken over) or the socket cannot be made.
    bool Listen();
    bool Listening() const;
    QString Name() const { return m_name; }

    // Sends `link` to the client listening on `name` and waits up to `timeoutMs` for its answer. True when
    // that client took it; false when nobody listens or the link is too long or empty.
    static bool Send(const QString &link, const QString &name = QString(), int timeoutMs = 3000);

    // Each link received, once whole.
    std::function<void(const QString &link)> OnLink;

private:
    void acceptPending();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

// The link among a program's arguments: the first that starts with "room:" (without regard to case).
QString LinkArgument(const QStringList &arguments);
