/*
 * Implements the application object that catches exceptions escaping event delivery and passes
 * their messages to one process-wide handler. The handler lives in a function-local static with
 * its own mutex, so both are created on first use whatever the static initialisation order. notify
 * hands each caught exception to handleException, which turns it into a message through
 * exceptionMessage before calling the handler.
 */
#include "Application.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace {

QMutex &handlerMutex()
{
    static QMutex mutex;
    return mutex;
}

TApplication::ExceptionHandler &handlerSlot()
{
    static TApplication::ExceptionHandler handler;
    return handler;
}

} // namespace

void Abort()
{
    throw EAbort();
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
        // The event counts as not handled, and the event loop goes on.
        return false;
    }
}

void TApplication::setExceptionHandler(ExceptionHandler handler)
{
    QMutexLocker lock(&handlerMutex());
    handlerSlot() = std::move(handler);
}

bool TApplication::hasExceptionHandler()
{
    QMutexLocker lock(&handlerMutex());
    return bool(handlerSlot());
}

std::optional<QString> TApplication::exceptionMessage(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return std::nullopt;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void TApplication::handleException(std::exception_ptr error)
{
    const std::optional<QString> message = exceptionMessage(error);
    if (!message)
        return;
    // The handler is copied under the lock and called after the lock is released. A handler that
    // itself calls setExceptionHandler therefore does not deadlock on the non-recursive mutex.
    ExceptionHandler handler;
    {
        QMutexLocker lock(&handlerMutex());
        handler = handlerSlot();
    }
    try {
        if (handler)
            handler(*message);
        else
            qWarning("%s", qUtf8Printable(*message));
    } catch (...) {
        // The handler itself failed; there is nowhere left to report it.
    }
}
