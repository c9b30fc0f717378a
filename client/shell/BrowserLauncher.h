#pragma once
// Opens the web pages of the program's buttons in the user's browser and tells the user, with the address,
// when no browser could be started. The desktop's opener (xdg-open) is started detached, so a browser it
// starts outlives the program; it reports through a status file that is watched for a while. An opener
// still running after that time has a browser in the foreground, which counts as opened.
#include <QObject>
#include <QString>
#include <QUrl>

class TBrowserLauncher : public QObject
{
    Q_OBJECT
public:
    // `opener`: the program given the address (the desktop's opener by default; tests give another).
    explicit TBrowserLauncher(QObject *parent = nullptr, const QString &opener = QStringLiteral("xdg-open"),
                              int watchMs = 20000);
    ~TBrowserLauncher() override;

    // Makes this launcher the handler of http and https addresses for QDesktopServices::openUrl.
    void Install();

    // The text of the box when no browser opened the address.
    static QString FailureText(const QUrl &url);

signals:
    // For tests and diagnostics: the address could not be opened (after the box was put up).
    void Failed(const QUrl &url);

public slots:
    void open(const QUrl &url);

private:
    void tellUser(const QUrl &url);

    QString m_opener;
    int m_watchMs;
    bool m_installed = false;
};
