#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace vexo {

// A stack trace as text, one frame per line.
struct StackTrace {
    QString text;
};

// A failure that the event loop's code could not handle itself: a listener, an event handler,
// a paint. `library` names who caught it, `context` what was happening (may be empty).
struct UiError {
    std::exception_ptr error;
    QString library;
    QString context;
    StackTrace stack;
};

// Where uncaught failures go. Until somebody installs handlers (logging does, at start-up),
// they are printed to stderr so that nothing vanishes silently.
struct ErrorHandlers {
    std::function<void(const UiError&)> ui;
    // A detached coroutine that failed with nobody awaiting it.
    std::function<void(std::exception_ptr)> async;
    // A background worker's failure, as texts; always called on the main event loop.
    std::function<void(const QString& error, const QString& stack)> worker;
};

// Installs `handlers` (an empty member keeps the default for that source) and returns the
// previous ones.
ErrorHandlers installErrorHandlers(ErrorHandlers handlers);
void resetErrorHandlers();

void reportUiError(const UiError& error);
void reportAsyncError(std::exception_ptr error);
// Callable from any thread; the handler runs later on the main event loop.
void reportWorkerError(QString error, QString stack);

// The text form of an error: what() of a standard exception, "unknown error" otherwise.
QString errorText(const std::exception_ptr& error);

} // namespace vexo
