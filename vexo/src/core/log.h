#pragma once

#include "vexo/src/core/error_report.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Tagged logging. One `Logger` per component, obtained from `Log::tag`:
//
//   static const auto log = vexo::Log::tag("files");
//   log.i("upload done", {{"size", bytes}});
//   log.d([&] { return expensiveDescription(); }); // built only when debug passes
//   log.e("send failed", std::current_exception(), {{"seq", seq}});
//
// Never log a secret: passwords, tokens, keys, pre-signed URLs, request JSON.

namespace vexo {

enum class LogLevel : int {
    trace = 500,
    debug = 700,
    info = 800,
    warn = 900,
    error = 1000,
    fatal = 1200,
};

// "T", "D", "I", "W", "E", "F".
QString logLevelLabel(LogLevel level);
// The ANSI colour number of the level's label and error text.
int logLevelColour(LogLevel level);

// Text forms of field values and messages.
inline QString toLogText(const QString& text) {
    return text;
}
inline QString toLogText(const char* text) {
    return QString::fromUtf8(text);
}
inline QString toLogText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString toLogText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
template <std::integral T>
requires(!std::same_as<T, bool>) QString toLogText(T value) {
    return QString::number(value);
}
QString toLogText(double value);
template <typename T>
requires requires(const T& t) {
    { t.toString() } -> std::convertible_to<QString>;
}
QString toLogText(const T& value) {
    return value.toString();
}
template <typename T> QString toLogText(const std::optional<T>& value) {
    return value ? toLogText(*value) : QStringLiteral("null");
}

// One structured field; the value is turned into text when the field is made.
struct LogField {
    template <typename V>
    LogField(QString key, const V& value) : key(std::move(key)), value(toLogText(value)) {}

    QString key;
    QString value;
};
using LogFields = std::vector<LogField>; // in insertion order

struct LogRecord {
    QDateTime time; // local
    LogLevel level = LogLevel::info;
    QString message;
    QString tag; // empty: no tag
    std::exception_ptr error;
    StackTrace stackTrace; // empty text: none
    LogFields fields;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual LogLevel minLevel() const = 0;
    virtual void emit(const LogRecord& record) = 0;
};
using LogSinkPtr = std::shared_ptr<LogSink>;

// Formats each record as one console text and hands it to a print function.
class ConsoleSink final : public LogSink {
public:
    using Print = std::function<void(const QString& text)>;

    ConsoleSink(LogLevel minLevel, bool ansi, int stackLines = 8, Print print = printToStdout);

    LogLevel minLevel() const override { return _minLevel; }
    void emit(const LogRecord& record) override;

    QString format(const LogRecord& record) const;

    // Writes the text and a line break to standard output.
    static void printToStdout(const QString& text);

private:
    LogLevel _minLevel;
    bool _ansi;
    int _stackLines;
    Print _print;
};

// Meant for a developer-tools log; this platform has none, so it writes nothing.
class DeveloperSink final : public LogSink {
public:
    explicit DeveloperSink(LogLevel minLevel = LogLevel::trace) : _minLevel(minLevel) {}
    LogLevel minLevel() const override { return _minLevel; }
    void emit(const LogRecord&) override {}

private:
    LogLevel _minLevel;
};

class NoopSink final : public LogSink {
public:
    LogLevel minLevel() const override { return LogLevel::fatal; }
    void emit(const LogRecord&) override {}
};

// Hands each record to every member whose minimum it reaches, in order; a member that fails is
// skipped.
class CompositeSink final : public LogSink {
public:
    explicit CompositeSink(std::vector<LogSinkPtr> members);
    LogLevel minLevel() const override;
    void emit(const LogRecord& record) override;
    const std::vector<LogSinkPtr>& members() const { return _members; }

private:
    std::vector<LogSinkPtr> _members;
};

// `console + developer`: a composite of both; a composite on the left is extended by the right.
LogSinkPtr operator+(const LogSinkPtr& left, const LogSinkPtr& right);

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
