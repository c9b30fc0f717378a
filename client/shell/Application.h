#pragma once
// The application object of the client. It guards the delivery of every event: an exception that leaves
// an event handler is caught here, handed to the application-wide exception handler and the event loop
// goes on. Nothing is shown to the user. An EAbort (thrown by Abort() to cancel an operation quietly)
// is dropped without reaching the handler.
//
// The handler is process-wide; the resource module installs one that writes the exception's message to
// the log. Without a handler the message goes to the debug output (qWarning).
#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The silent abort: cancels the operation under way; neither logged nor shown.
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// Throws EAbort.
[[noreturn]] void Abort();

class TApplication : public QApplication
{
public:
    using ExceptionHandler = std::function<void(const QString &message)>;

    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // An empty handler removes the current one.
    static void setExceptionHandler(ExceptionHandler handler);
    static bool hasExceptionHandler();

    // Hands an exception to the handler as its message: the UTF-8 text of what() for a std::exception,
    // "Unknown exception" for anything else; an EAbort or a null pointer is dropped. Never throws.
    static void handleException(std::exception_ptr error);
    // The message handleException() passes on; nothing for an EAbort or a null pointer.
    static std::optional<QString> exceptionMessage(std::exception_ptr error);
};
