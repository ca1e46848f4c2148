#include "vexo/src/core/log.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace vexo {

namespace detail {
std::atomic<int> logMinimum{static_cast<int>(LogLevel::warn)};
} // namespace detail

namespace {

constexpr QChar kEscape(0x1b);
constexpr int kDim = 2;
constexpr int kBold = 1;

// Errors stay marked for as long as they are among the most recently reported ones. The marks
// hold their errors alive, so an address is never mistaken for a newer error's.
constexpr size_t kReportedMarks = 64;

struct LogState {
    std::mutex mutex;
    LogSinkPtr sink = std::make_shared<NoopSink>();
    std::deque<std::exception_ptr> reported;
};

LogState& state() {
    static LogState instance;
    return instance;
}

QString wrap(const QString& text, int code) {
    return kEscape + QLatin1Char('[') + QString::number(code) + QLatin1Char('m') + text + kEscape +
           QStringLiteral("[0m");
}

void markReported(const std::exception_ptr& error) {
    if (!error) {
        return;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (std::find(s.reported.begin(), s.reported.end(), error) != s.reported.end()) {
        return;
    }
    s.reported.push_back(error);
    if (s.reported.size() > kReportedMarks) {
        s.reported.pop_front();
    }
}

} // namespace

QString logLevelLabel(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return QStringLiteral("T");
    case LogLevel::debug:
        return QStringLiteral("D");
    case LogLevel::info:
        return QStringLiteral("I");
    case LogLevel::warn:
        return QStringLiteral("W");
    case LogLevel::error:
        return QStringLiteral("E");
    case LogLevel::fatal:
        return QStringLiteral("F");
    }
    return QStringLiteral("?");
}

int logLevelColour(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return 90;
    case LogLevel::debug:
        return 36;
    case LogLevel::info:
        return 32;
    case LogLevel::warn:
        return 33;
    case LogLevel::error:
        return 31;
    case LogLevel::fatal:
        return 35;
    }
    return 0;
}

QString toLogText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

ConsoleSink::ConsoleSink(LogLevel minLevel, bool ansi, int stackLines, Print print)
    : _minLevel(minLevel), _ansi(ansi), _stackLines(stackLines), _print(std::move(print)) {}

void ConsoleSink::emit(const LogRecord& record) {
    _print(format(record));
}

QString ConsoleSink::format(const LogRecord& record) const {
    const int colour = logLevelColour(record.level);
    auto styled = [this](const QString& text, int code) { return _ansi ? wrap(text, code) : text; };

    QString line = styled(record.time.toString(QStringLiteral("HH:mm:ss.zzz")), kDim);
    line += QLatin1Char(' ') + styled(logLevelLabel(record.level), colour) + QLatin1Char(' ');
    if (!record.tag.isEmpty()) {
        line += styled(record.tag, kBold) + QLatin1Char(' ');
    }
    line += record.message;
    if (!record.fields.empty()) {
        QStringList entries;
        entries.reserve(static_cast<qsizetype>(record.fields.size()));
        for (const auto& field : record.fields) {
            entries.append(field.key + QStringLiteral(": ") + field.value);
        }
        line +=
            QStringLiteral("  ") +
            styled(QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}'), kDim);
    }
    if (record.error) {
        line += QStringLiteral("\n   └─ ") + styled(errorText(record.error), colour);
    }
    if (!record.stackTrace.text.isEmpty()) {
        int kept = 0;
        for (const auto& frame : record.stackTrace.text.split(QLatin1Char('\n'))) {
            if (frame.isEmpty()) {
                continue;
            }
            if (kept++ == _stackLines) {
                break;
            }
            line += QStringLiteral("\n      ") + styled(frame, kDim);
        }
    }
    return line;
}

void ConsoleSink::printToStdout(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

CompositeSink::CompositeSink(std::vector<LogSinkPtr> members) : _members(std::move(members)) {}

LogLevel CompositeSink::minLevel() const {
    auto lowest = LogLevel::fatal;
    for (const auto& member : _members) {
        lowest = std::min(lowest, member->minLevel());
    }
    return lowest;
}

void CompositeSink::emit(const LogRecord& record) {
    for (const auto& member : _members) {
        if (record.level < member->minLevel()) {
            continue;
        }
        try {
            member->emit(record);
        } catch (...) {
            // A broken sink must not silence the others nor reach the code that logs.
        }
    }
}

LogSinkPtr operator+(const LogSinkPtr& left, const LogSinkPtr& right) {
    if (auto composite = std::dynamic_pointer_cast<CompositeSink>(left)) {
        auto members = composite->members();
        members.push_back(right);
        return std::make_shared<CompositeSink>(std::move(members));
    }
    return std::make_shared<CompositeSink>(std::vector<LogSinkPtr>{left, right});
}

Logger Log::tag(QString name) {
    return Logger(std::move(name));
}

void Log::configure(LogSinkPtr sink) {
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.sink = std::move(sink);
    }
    detail::logMinimum.store(static_cast<int>(LogLevel::info), std::memory_order_relaxed);
    captureCrashes();
}

void Log::captureCrashes() {
    installErrorHandlers({
        [](const UiError& e) {
            if (isReported(e.error)) {
                return;
            }
            const QString context = e.context.isEmpty() ? QStringLiteral("null") : e.context;
            LogFields fields{{QStringLiteral("library"), e.library},
                             {QStringLiteral("context"), context}};
            Log::e(errorText(e.error), e.error, e.stack, std::move(fields));
        },
        [](std::exception_ptr error) {
            if (!isReported(error)) {
                Log::e("uncaught async", error);
            }
        },
        [](const QString& error, const QString& stack) {
            Log::e(QStringLiteral("isolate error: ") + error, nullptr, StackTrace{stack});
        },
    });
}

void Log::reset() {
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.sink = std::make_shared<NoopSink>();
        s.reported.clear();
    }
    detail::logMinimum.store(static_cast<int>(LogLevel::warn), std::memory_order_relaxed);
    resetErrorHandlers();
}

LogSinkPtr Log::standardSink() {
    LogSinkPtr console = std::make_shared<ConsoleSink>(LogLevel::trace, stdoutSupportsAnsi(), 8);
    LogSinkPtr developer = std::make_shared<DeveloperSink>(LogLevel::trace);
    return console + developer;
}

bool Log::stdoutSupportsAnsi() {
    if (!::isatty(STDOUT_FILENO)) {
        return false;
    }
    const char* term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

LogLevel Log::minimumLevel() {
    return static_cast<LogLevel>(detail::logMinimum.load(std::memory_order_relaxed));
}

LogSinkPtr Log::sink() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.sink;
}

bool Log::isReported(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return std::find(s.reported.begin(), s.reported.end(), error) != s.reported.end();
}

void Log::write(LogLevel level, QString message, const QString& tag, std::exception_ptr error,
                StackTrace stack, LogFields fields) {
    markReported(error);
    const LogRecord record{
        clock().now(),    level, std::move(message), tag, std::move(error), std::move(stack),
        std::move(fields)};
    const LogSinkPtr target = sink();
    try {
        target->emit(record);
    } catch (...) {
        // Logging never fails the code that logs.
    }
}

} // namespace vexo
