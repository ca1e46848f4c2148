/*
 * Keeps the process-wide logging state and turns log calls into records for the configured sink. A
 * call that passes the level test arrives in `Log::write`, which marks its error as reported,
 * builds the record and emits it. The crash handlers consult the same marks to stay silent about
 * an error that was already logged. The sink and the marks share one mutex, while the minimum
 * level is an atomic that is read without locking.
 */
#include "vexo/src/core/log.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QLocale>

#include <algorithm>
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

// Errors stay marked for as long as they are among the most recently reported ones. The marks
// hold their errors alive, so an address is never mistaken for a newer error's.
constexpr size_t kReportedMarks = 64;

struct LogState {
    std::mutex mutex;
    LogSinkPtr sink = std::make_shared<NoopSink>();
    std::deque<std::exception_ptr> reported;
};

// Built on first use, so that logging also works from the initialisers of other static objects.
LogState& state() {
    static LogState instance;
    return instance;
}

void markReported(const std::exception_ptr& error) {
    if (!error) {
        return;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A repeated error keeps its old place in the queue, so its age counts from the first report.
    // With 64 marks held, the next distinct error pushes out the oldest.
    if (std::find(s.reported.begin(), s.reported.end(), error) != s.reported.end()) {
        return;
    }
    s.reported.push_back(error);
    if (s.reported.size() > kReportedMarks) {
        s.reported.pop_front();
    }
}

} // namespace

// Gives the fewest digits that read back as the same double, so 0.1 becomes "0.1".
QString toLogText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

Logger Log::tag(QString name) {
    return Logger(std::move(name));
}

// `sink` must not be null, since `write` calls it without a test.
void Log::configure(LogSinkPtr sink) {
    {
        auto& s = state();
        // Held for this block only: the handlers installed below take the same non-recursive mutex
        // when they run.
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
            // Only text arrives here, so there is no error object to look up or mark.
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

// A null error never counts as reported, so a handler that receives one still logs it.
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
    // Must come before the record is built, because `error` is moved from there and would be null
    // afterwards.
    markReported(error);
    const LogRecord record{
        clock().now(),    level, std::move(message), tag, std::move(error), std::move(stack),
        std::move(fields)};
    // The copied pointer keeps the sink alive if another thread replaces it meanwhile. The mutex
    // is already released, so a sink may itself log without deadlock.
    const LogSinkPtr target = sink();
    try {
        target->emit(record);
    } catch (...) {
        // Logging never fails the code that logs.
    }
}

} // namespace vexo
