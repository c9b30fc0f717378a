#pragma once
// DowmloadForm, not DownloadForm: the unit keeps the name the program's module list gives it,
// misspelling and all; this line lets a search for either spelling find it.
// The update window: downloads the update program into the program folder with the download service,
// shows size, progress and speed, checks the program's signature against the installation's public key,
// starts it and closes with OK.
#include "DownloadInf.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;

// Gauge value for a download: (received div 1000) x 100 div (total div 1000), capped to 0..100; totals
// under 1000 bytes use the plain ratio.
int DownloadGauge(qint64 received, qint64 total);

// What an installed client (its program folder is not the user's to write) says instead of downloading an
// update: the system's package manager replaces the program. `offered` is the packed version (a.b.c.d, one
// byte each) the login service requires.
QString PackagedUpdateText(quint32 offered);

class TfrmDownload : public QDialog
{
    Q_OBJECT
public:
    // folder: where the component library lies (empty = the program folder).
    explicit TfrmDownload(QWidget *parent = nullptr, const QString &componentFolder = QString());
    ~TfrmDownload() override;

    static QString UpdateFileName() { return QStringLiteral("update.exe"); }
    // The public key of the installation that update programs must be signed with.
    static QString PublicKeyFile();

    // Starts the downloaded program; replaceable by tests.
    std::function<bool(const QString &program, const QString &folder)> RunProgram;

    QLabel *imgDownLoad = nullptr;
    QLabel *lblSize = nullptr;
    QProgressBar *Gauge = nullptr;
    QLabel *lblProgress = nullptr;
    QLabel *lblSpeed = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *btn2 = nullptr;
    QTimer tmr;

    bool Completed() const { return m_complete; }

    // The own version and the one the login service offers (packed). The program runs only when its
    // signature covers the offered version and that version is newer than the own one.
    void SetVersions(quint32 own, quint32 offered)
    {
        m_ownVersion = own;
        m_offeredVersion = offered;
    }
    static bool OfferAccepted(quint32 own, quint32 offered, const QByteArray &program, const QByteArray &signature,
                              const QByteArray &publicKeyPem);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void startRequest(const QString &fileName, const QString &source, uint32_t &handle);
    void tmrTimer();
    void mainDownloaded();
    void signatureDownloaded();
    void reportError();

    TDownloadServiceHelper m_loader;
    uint32_t m_window = 0;
    uint32_t m_handle = 0;
    uint32_t m_sigHandle = 0;
    qint64 m_total = 0;
    qint64 m_received = 0;
    qint64 m_speedBase = 0;
    bool m_complete = false;
    quint32 m_ownVersion = 0;
    quint32 m_offeredVersion = 0;
    bool m_requested = false;
    QMovie *m_movie = nullptr;
};
