#pragma once
// Changes to the signed-in session that more than one window shows. A room window that learns of the user's
// new nickname or face (the room service confirms a profile change to every room the account is in) tells
// the session; the hall follows it without a new sign-in.
#include <QObject>
#include <QString>

class TSessionEvents : public QObject
{
    Q_OBJECT
public:
    static TSessionEvents &Instance();

signals:
    void OwnProfileChanged(const QString &nickname, int face);
};
