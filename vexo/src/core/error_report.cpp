/*
 * Routes uncaught failures to one process-wide set of handlers, with stderr printers as defaults.
 * Reports copy the set under a mutex and call the matching handler from that copy; installing
 * swaps the set under the same mutex. UI and async reports run in the caller's thread, while
 * worker reports are queued to the application object when there is one.
 */
#include "vexo/src/core/error_report.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <mutex>

namespace vexo {
namespace {

void printToStderr(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

ErrorHandlers defaultHandlers() {
    return {
        [](const UiError& e) {
            printToStderr(
                QStringLiteral("uncaught error (%1): %2").arg(e.library, errorText(e.error)));
        },
        [](std::exception_ptr e) {
            printToStderr(QStringLiteral("uncaught async: %1").arg(errorText(e)));
        },
        [](const QString& error, const QString&) {
            printToStderr(QStringLiteral("worker error: %1").arg(error));
        },
    };
}

std::mutex& handlersMutex() {
    static std::mutex mutex;
    return mutex;
}

ErrorHandlers& current() {
    static ErrorHandlers handlers = defaultHandlers();
    return handlers;
}

// Returning a copy releases the lock before the handler runs, so a handler may itself report or
// install handlers without deadlocking.
ErrorHandlers snapshot() {
    std::lock_guard lock(handlersMutex());
    return current();
}

} // namespace

ErrorHandlers installErrorHandlers(ErrorHandlers handlers) {
    const ErrorHandlers fallback = defaultHandlers();
    std::lock_guard lock(handlersMutex());
    // Copied before the assignment below overwrites the set.
    ErrorHandlers previous = current();
    current() = {
        handlers.ui ? std::move(handlers.ui) : fallback.ui,
        handlers.async ? std::move(handlers.async) : fallback.async,
        handlers.worker ? std::move(handlers.worker) : fallback.worker,
    };
    return previous;
}

void resetErrorHandlers() {
    installErrorHandlers({});
}

void reportUiError(const UiError& error) {
    snapshot().ui(error);
}

void reportAsyncError(std::exception_ptr error) {
    snapshot().async(std::move(error));
}

void reportWorkerError(QString error, QString stack) {
    // The handlers are looked up at delivery, so a set installed while the report is queued
    // receives it.
    auto deliver = [error = std::move(error), stack = std::move(stack)] {
        snapshot().worker(error, stack);
    };
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
    } else {
        // With no application object there is no loop to queue on, so the handler runs at once in
        // the calling thread.
        deliver();
    }
}

QString errorText(const std::exception_ptr& error) {
    // Rethrowing a null exception pointer is undefined, so it is answered first.
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace vexo
