#pragma once

#include "vexo/src/core/error_report.h"

#include <QDateTime>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// What a log record is and where records go: levels, fields, the record, and the sinks that
// take records (console, developer, none, several at once).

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

} // namespace vexo
