/*
 * A self-deleting dialog holding one web view. Showing it loads the registration URL once, and
 * RegisterSilently loads it without showing and closes when loading ends. Every close request
 * first runs ResultScript on the page. Its asynchronous answer sets m_finished, closes the dialog
 * for real and passes the account and password to the callback.
 */
#include "WbRegistForm.h"
#include "WebTrust.h"

#include "CommonServices.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

TfrmWbRegist::TfrmWbRegist(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmWbRegist"));
    setWindowTitle(QStringLiteral("用户注册"));
    // The dialog deletes itself after its final close, which is why the script callback watches it
    // through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
    wbRgst = new QWebEngineView(this);
    wbRgst->setObjectName(QStringLiteral("wbRgst"));
    // The handler is installed before any load, so it covers the first page too.
    TrustPlatformCertificate(wbRgst->page());
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(wbRgst);
}

QString TfrmWbRegist::RegistrationUrl(int kind, int promotion)
{
    // Entry 6 is filled with the kind and the promotion as decimal text.
    return FillWebUrl(GetWebUrl(6), {QString::number(kind), QString::number(promotion)});
}

QString TfrmWbRegist::ResultScript()
{
    // Later lookups overwrite earlier ones, and missing elements leave empty strings, so the
    // script always returns a two-element array.
    return QStringLiteral(R"JS((function () {
  function textOf(name) {
    var e = document.getElementById(name);
    if (!e) { var byName = document.getElementsByName(name); e = byName.length ? byName[0] : null; }
    if (!e) return null;
    var t = (e.innerText !== undefined && e.innerText !== '') ? e.innerText : (e.value || e.textContent || '');
    return String(t);
  }
  var account = '', password = '', v;
  v = textOf('Label1'); if (v !== null) account = v;
  v = textOf('Account'); if (v !== null) account = v;
  v = textOf('Label2'); if (v !== null) password = v;
  v = textOf('LogonPassword'); if (v !== null) password = v;
  return [account.trim(), password.trim()];
})())JS");
}

void TfrmWbRegist::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Showing the dialog again does not reload the page, and a silent registration, which sets
    // m_navigated itself, is not loaded twice.
    if (!m_navigated) {
        m_navigated = true;
        wbRgst->load(QUrl(RegistrationUrl(m_kind, m_promotion)));
    }
}

void TfrmWbRegist::RegisterSilently()
{
    m_navigated = true;
    // The lambda runs whether or not loading succeeded. close() then goes through closeEvent, so
    // the page is still read.
    connect(wbRgst, &QWebEngineView::loadFinished, this, [this](bool) {
        wbRgst->stop();
        close();
    });
    wbRgst->load(QUrl(RegistrationUrl(m_kind, m_promotion)));
}

void TfrmWbRegist::closeEvent(QCloseEvent *event)
{
    if (m_finished) {
        QDialog::closeEvent(event);
        return;
    }
    // The page is read before the window goes: the script answers asynchronously.
    event->ignore();
    readResultAndFinish();
}

void TfrmWbRegist::readResultAndFinish()
{
    // Repeated close requests while the script is pending start no second script.
    if (m_finishing)
        return;
    m_finishing = true;
    QPointer<TfrmWbRegist> self(this);
    wbRgst->page()->runJavaScript(ResultScript(), [self](const QVariant &result) {
        if (!self)
            return;
        // A result that is not a list gives empty account and password.
        const QVariantList list = result.toList();
        const QString account = list.size() > 0 ? list.at(0).toString() : QString();
        const QString password = list.size() > 1 ? list.at(1).toString() : QString();
        // m_finished is set before close(), so closeEvent lets the close through. The callback is
        // copied first because the close leads to the dialog's deletion.
        self->m_finished = true;
        Callback cb = self->m_callback;
        self->hide();
        self->done(QDialog::Accepted);
        self->close();
        if (cb)
            cb(account, password);
    });
}
