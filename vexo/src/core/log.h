#pragma once

#include "vexo/src/core/error_report.h"
#include "vexo/src/core/log_sinks.h"

#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Tagged logging. One `Logger` per component, obtained from `Log::tag`:
//
//   static const auto log = vexo::Log::tag("files");
//   log.i("upload done", {{"size", bytes}});
//   log.d([&] { return expensiveDescription(); }); // built only when debug passes
//   log.e("send failed", std::current_exception(), {{"seq", seq}});
//
// Never log a secret: passwords, tokens, keys, pre-signed URLs, request JSON.

namespace vexo {

class Logger;

namespace detail {
extern std::atomic<int> logMinimum;

template <typename M> QString logMessageText(M&& message) {
    if constexpr (std::is_invocable_v<M>) {
        return toLogText(std::forward<M>(message)());
    } else {
        return toLogText(std::forward<M>(message));
    }
}
} // namespace detail

// The process-wide logging front. Before `configure` the minimum is warn and records go nowhere.
class Log {
public:
    static Logger tag(QString name);

    // Sets the minimum level to info and the sink to `sink`, then installs the global handlers.
    static void configure(LogSinkPtr sink);
    // Routes uncaught errors of the event loop, of detached coroutines and of background
    // workers into error records.
    static void captureCrashes();
    // Back to the start-up state (no sink, minimum warn, default error handlers, no marks).
    static void reset();

    // The sink both entry points configure: console at trace with ANSI colour when standard
    // output supports it and at most eight stack lines, plus the developer-tools sink.
    static LogSinkPtr standardSink();
    static bool stdoutSupportsAnsi();

    static bool enabled(LogLevel level) {
        return static_cast<int>(level) >= detail::logMinimum.load(std::memory_order_relaxed);
    }
    static LogLevel minimumLevel();
    static LogSinkPtr sink();

    // Whether `error` was already logged; global handlers skip reported errors.
    static bool isReported(const std::exception_ptr& error);

    // Error records through the root logger (no tag).
    template <typename M> static void e(M&& message, LogFields fields = {});
    template <typename M>
    static void e(M&& message, std::exception_ptr error, LogFields fields = {});
    template <typename M>
    static void e(M&& message, std::exception_ptr error, StackTrace stack, LogFields fields = {});

    // Makes and emits a record that passed the level test.
    static void write(LogLevel level, QString message, const QString& tag, std::exception_ptr error,
                      StackTrace stack, LogFields fields);
};

class Logger {
public:
    explicit Logger(QString tag = {}) : _tag(std::move(tag)) {}

    const QString& tag() const { return _tag; }

    template <typename M> void d(M&& message, LogFields fields = {}) const {
        log(LogLevel::debug, std::forward<M>(message), {}, {}, std::move(fields));
    }
    template <typename M> void i(M&& message, LogFields fields = {}) const {
        log(LogLevel::info, std::forward<M>(message), {}, {}, std::move(fields));
    }

    template <typename M> void w(M&& message, LogFields fields = {}) const {
        log(LogLevel::warn, std::forward<M>(message), {}, {}, std::move(fields));
    }
    template <typename M>
    void w(M&& message, std::exception_ptr error, LogFields fields = {}) const {
        log(LogLevel::warn, std::forward<M>(message), std::move(error), {}, std::move(fields));
    }
    template <typename M>
    void w(M&& message, std::exception_ptr error, StackTrace stack, LogFields fields = {}) const {
        log(LogLevel::warn, std::forward<M>(message), std::move(error), std::move(stack),
            std::move(fields));
    }

    template <typename M> void e(M&& message, LogFields fields = {}) const {
        log(LogLevel::error, std::forward<M>(message), {}, {}, std::move(fields));
    }
    template <typename M>
    void e(M&& message, std::exception_ptr error, LogFields fields = {}) const {
        log(LogLevel::error, std::forward<M>(message), std::move(error), {}, std::move(fields));
    }
    template <typename M>
    void e(M&& message, std::exception_ptr error, StackTrace stack, LogFields fields = {}) const {
        log(LogLevel::error, std::forward<M>(message), std::move(error), std::move(stack),
            std::move(fields));
    }

    template <typename M> void f(M&& message, LogFields fields = {}) const {
        log(LogLevel::fatal, std::forward<M>(message), {}, {}, std::move(fields));
    }
    template <typename M>
    void f(M&& message, std::exception_ptr error, LogFields fields = {}) const {
        log(LogLevel::fatal, std::forward<M>(message), std::move(error), {}, std::move(fields));
    }
    template <typename M>
    void f(M&& message, std::exception_ptr error, StackTrace stack, LogFields fields = {}) const {
        log(LogLevel::fatal, std::forward<M>(message), std::move(error), std::move(stack),
            std::move(fields));
    }

private:
    template <typename M>
    void log(LogLevel level, M&& message, std::exception_ptr error, StackTrace stack,
             LogFields fields) const {
        if (!Log::enabled(level)) {
            return; // the message function is not called for dropped records
        }
        Log::write(level, detail::logMessageText(std::forward<M>(message)), _tag, std::move(error),
                   std::move(stack), std::move(fields));
    }

    QString _tag;
};

template <typename M> void Log::e(M&& message, LogFields fields) {
    Logger().e(std::forward<M>(message), std::move(fields));
}
template <typename M> void Log::e(M&& message, std::exception_ptr error, LogFields fields) {
    Logger().e(std::forward<M>(message), std::move(error), std::move(fields));
}
template <typename M>
void Log::e(M&& message, std::exception_ptr error, StackTrace stack, LogFields fields) {
    Logger().e(std::forward<M>(message), std::move(error), std::move(stack), std::move(fields));
}

} // namespace vexo
