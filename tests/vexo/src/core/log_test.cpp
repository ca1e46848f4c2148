/*
 * Checks the text, filtering and error handling of the logger by sending records to sinks that
 * capture or fail. The LogTest fixture fixes the wall time, so whole lines can be compared
 * exactly, and holds the vector that capturingConsole prints into. Log's configuration is shared
 * by the process: a test installs its sink with Log::configure, and the fixture puts the start-up
 * state back with Log::reset. The later tests enter through reportUiError, detach and
 * reportWorkerError, where an error that was already logged must not be logged again and a
 * worker's error has to wait for the main loop.
 */
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/log.h"

#include <QCoreApplication>
#include <QThread>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using tovik::test::FakeTime;
using vexo::Log;
using vexo::LogLevel;

namespace {
namespace TOVIK_UNITY_ID {

using Lines = std::vector<std::string>;

// Prints into a vector instead of the console.
vexo::LogSinkPtr capturingConsole(Lines& lines, bool ansi, LogLevel minLevel = LogLevel::trace) {
    // The callback holds lines by reference, so the vector must outlive every record sent to this
    // sink. The 8 is the number of stack lines printed, as the byte-for-byte test shows.
    return std::make_shared<vexo::ConsoleSink>(
        minLevel, ansi, 8, [&lines](const QString& text) { lines.push_back(text.toStdString()); });
}

// Accepts every level and then throws, to show that a broken sink disturbs neither the caller nor
// the sinks beside it.
class FailingSink final : public vexo::LogSink {
public:
    vexo::LogLevel minLevel() const override { return LogLevel::trace; }
    void emit(const vexo::LogRecord&) override { throw std::runtime_error("sink broke"); }
};

// Each call creates a separate exception object, so two results are different errors even with
// equal text. Tests that need the same error recognised again must reuse one pointer.
std::exception_ptr errorOf(const char* text) {
    return std::make_exception_ptr(std::runtime_error(text));
}

QString stackOf(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) {
        // arg() replaces both %1 markers, giving "#0 frame0" for the first line. With stackOf(12)
        // the console prints #0 to #7; had the blank line after #2 been counted, the output would
        // end at #6.
        text += QStringLiteral("#%1 frame%1\n").arg(i);
        if (i == 2) {
            text += QLatin1Char('\n'); // empty lines are dropped, not counted
        }
    }
    return text;
}

class LogTest : public ::testing::Test {
protected:
    // One-digit hour, minute and second and a two-digit millisecond make missing zero padding
    // visible: the expected text is 09:05:03.042.
    LogTest() { time.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3, 42), Qt::LocalTime)); }
    // The destructor body runs before the members are destroyed, so the sink stops receiving
    // records while lines still exists.
    ~LogTest() override { Log::reset(); }

    FakeTime time;
    Lines lines;
};

TEST_F(LogTest, ConsoleLinesByteForByte) {
    const std::string esc = "\x1b";
    auto dim = [&](const std::string& s) { return esc + "[2m" + s + esc + "[0m"; };
    auto bold = [&](const std::string& s) { return esc + "[1m" + s + esc + "[0m"; };
    auto colour = [&](int code, const std::string& s) {
        return esc + "[" + std::to_string(code) + "m" + s + esc + "[0m";
    };
    // Every frame is dimmed by itself, with the line break and the six-space indent outside the
    // escape codes.
    std::string ansiStack;
    for (int i = 0; i < 8; ++i) {
        ansiStack += "\n      " + dim("#" + std::to_string(i) + " frame" + std::to_string(i));
    }
    std::string plainStack;
    for (int i = 0; i < 8; ++i) {
        plainStack += "\n      #" + std::to_string(i) + " frame" + std::to_string(i);
    }

    struct Case {
        const char* name;
        bool ansi;
        std::function<void()> log;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"tag, message and one field", false,
         [] {
             Log::tag("files").i("upload done", {{"size", 3}});
         },
         "09:05:03.042 I files upload done  {size: 3}"},
        {"empty tag prints no tag and no extra space", false,
         [] { Log::tag("").w("disk almost full"); }, "09:05:03.042 W disk almost full"},
        {"empty fields print nothing", false, [] { Log::tag("files").i("idle", {}); },
         "09:05:03.042 I files idle"},
        {"fields keep insertion order and text forms", false,
         [] {
             // One field per supported kind of value: text is printed without quotes, a bool as a
             // word, and an empty optional as null rather than being left out.
             Log::tag("net").i("sent", {{"seq", 7},
                                        {"cmd", "91"},
                                        {"ok", true},
                                        {"ratio", 0.5},
                                        {"peer", std::optional<int>()}});
         },
         "09:05:03.042 I net sent  {seq: 7, cmd: 91, ok: true, ratio: 0.5, peer: null}"},
        {"error and a stack cut to eight lines", false,
         [] {
             Log::tag("net").e("send failed", errorOf("timed out"), vexo::StackTrace{stackOf(12)},
                               {{"seq", 7}});
         },
         "09:05:03.042 E net send failed  {seq: 7}\n   └─ timed out" + plainStack},
        {"ANSI: every part in its colour, the message plain", true,
         [] {
             Log::tag("net").e("send failed", errorOf("timed out"), vexo::StackTrace{stackOf(12)},
                               {{"seq", 7}, {"cmd", 91}});
         },
         dim("09:05:03.042") + " " + colour(31, "E") + " " + bold("net") + " send failed  " +
             dim("{seq: 7, cmd: 91}") + "\n   └─ " + colour(31, "timed out") + ansiStack},
        {"ANSI: level colour and no tag", true, [] { Log::tag("").i("tick"); },
         dim("09:05:03.042") + " " + colour(32, "I") + " tick"},
        {"ANSI: fatal colour", true, [] { Log::tag("a").f("down"); },
         dim("09:05:03.042") + " " + colour(35, "F") + " " + bold("a") + " down"},
        {"root error logger has no tag", false, [] { Log::e("boot failed", errorOf("no db")); },
         "09:05:03.042 E boot failed\n   └─ no db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // Replaces the previous case's sink, since the ANSI choice is fixed when a sink is built.
        Log::configure(capturingConsole(lines, c.ansi));
        c.log();
        ASSERT_FALSE(lines.empty());
        // A record with an error and a stack reaches the callback as one string with line breaks
        // inside it, so front() holds the complete record.
        EXPECT_EQ(lines.front(), c.expected);
        for (const auto& line : lines) {
            EXPECT_EQ(line.find('\x1b') != std::string::npos, c.ansi) << line;
        }
    }
}

TEST_F(LogTest, MinimumLevelDropsRecordsBeforeAnythingIsComputed) {
    const auto log = Log::tag("t");
    int built = 0;
    // The logger takes a callable as well as a finished text and runs it only for a record that
    // passes the minimum, so built counts how often the costly work was done.
    auto message = [&] {
        ++built;
        return QStringLiteral("costly");
    };

    // Before configure: minimum warn, and nothing is printed anywhere.
    EXPECT_EQ(Log::minimumLevel(), LogLevel::warn);
    // Only the second call builds its message: w meets the start-up minimum of warn, even though
    // no sink prints it.
    log.i(message);
    log.w(message);
    EXPECT_EQ(built, 1);

    Log::configure(capturingConsole(lines, false));
    // The global minimum becomes info although this sink's own is trace, so configure does not
    // take its level from the sink, and the debug call below is dropped unbuilt.
    EXPECT_EQ(Log::minimumLevel(), LogLevel::info);
    log.d(message);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(lines.empty());
    log.i(message);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(lines, Lines{"09:05:03.042 I t costly"});
}

TEST_F(LogTest, SinkMinimumsApplyInsideCompositesOnly) {
    Lines errorsOnly;
    Lines everything;
    // Alone, a sink receives every record that passed the global minimum, whatever its own.
    Log::configure(capturingConsole(errorsOnly, false, LogLevel::error));
    Log::tag("t").i("alone");
    EXPECT_EQ(errorsOnly.size(), 1u);

    errorsOnly.clear();
    // The failing sink comes first on purpose: its exception must not keep the record from the
    // members after it. Inside the composite each member's minimum does apply, so errorsOnly
    // misses the info record that everything receives.
    Log::configure(std::make_shared<FailingSink>() +
                   capturingConsole(errorsOnly, false, LogLevel::error) +
                   capturingConsole(everything, false));
    Log::tag("t").i("info");
    Log::tag("t").e("error");
    EXPECT_EQ(errorsOnly, Lines{"09:05:03.042 E t error"});
    EXPECT_EQ(everything, (Lines{"09:05:03.042 I t info", "09:05:03.042 E t error"}));
}

TEST(LogSinks, PlusExtendsALeftCompositeAndNestsARightOne) {
    vexo::LogSinkPtr a = std::make_shared<vexo::NoopSink>();
    vexo::LogSinkPtr b = std::make_shared<vexo::DeveloperSink>(LogLevel::warn);
    vexo::LogSinkPtr c = std::make_shared<vexo::DeveloperSink>(LogLevel::debug);
    // Evaluated as (a + b) + c: the left side is already a composite, so c joins it and the result
    // has three direct members. The reported minimum is debug, the lower of the two DeveloperSink
    // levels.
    auto abc = std::dynamic_pointer_cast<vexo::CompositeSink>(a + b + c);
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->members(), (std::vector<vexo::LogSinkPtr>{a, b, c}));
    EXPECT_EQ(abc->minLevel(), LogLevel::debug);
    // Here the composite is the right operand and stays whole as the second member, which makes
    // two members instead of three.
    auto nested = std::dynamic_pointer_cast<vexo::CompositeSink>(a + (b + c));
    ASSERT_EQ(nested->members().size(), 2u);
    EXPECT_EQ(nested->members()[0], a);
}

TEST_F(LogTest, FailuresOfTheSinkStayInsideButAFailingMessageFailsTheCall) {
    // An exception from emit is swallowed by the logger, whereas one from the message callable is
    // the caller's own and must reach the caller. The info call passes the minimum set by
    // configure, so its callable does run.
    Log::configure(std::make_shared<FailingSink>());
    EXPECT_NO_THROW(Log::tag("t").e("x", errorOf("y")));
    EXPECT_THROW(Log::tag("t").i([]() -> QString { throw std::logic_error("bad message"); }),
                 std::logic_error);
}

TEST_F(LogTest, UiErrorsAreLoggedOnceWithLibraryAndContext) {
    Log::configure(capturingConsole(lines, false));
    const auto log = Log::tag("svc");

    // A service logs the error and lets it propagate to the event loop's handler.
    auto logged = errorOf("already handled");
    // Logging the error marks this exception object as reported, so the report that follows with
    // the same pointer adds no line.
    log.e("load failed", logged);
    vexo::reportUiError({logged, "vexo core", "while notifying", {}});

    auto fresh = errorOf("listener broke");
    // An empty context is printed as null, and with no separate message the error's own text
    // serves as the headline. Three reports and one log call thus leave two records.
    vexo::reportUiError({fresh, "vexo core", "", {"#0 here\n"}});
    vexo::reportUiError({fresh, "vexo core", "", {}}); // reported by the first report

    EXPECT_EQ(lines, (Lines{"09:05:03.042 E svc load failed\n   └─ already handled",
                            "09:05:03.042 E listener broke  {library: vexo core, context: "
                            "null}\n   └─ listener broke\n      #0 here"}));
}

// Suspends once so that the failure comes out of the event loop, after detach has returned. The
// error is taken by value because a coroutine keeps copies of such parameters in its frame; a
// reference to the caller's temporary would dangle after the suspension.
QCoro::Task<void> failLater(std::exception_ptr error) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    co_await timer;
    std::rethrow_exception(error);
}

TEST_F(LogTest, DetachedTasksThatFailAreLoggedAsUncaughtAsync) {
    Log::configure(capturingConsole(lines, false));
    auto logged = errorOf("seen");
    // A warning that carries an error marks it as logged just as an error record does, so the
    // detached task failing with it later stays silent.
    Log::tag("svc").w("retrying", logged);
    vexo::detach(failLater(logged));
    vexo::detach(failLater(errorOf("nobody awaited")));
    ASSERT_TRUE(tovik::test::waitUntil([&] { return lines.size() >= 2; }));
    // Gives a wrongly logged third line one more chance to arrive before the exact comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(lines, (Lines{"09:05:03.042 W svc retrying\n   └─ seen",
                            "09:05:03.042 E uncaught async\n   └─ nobody awaited"}));
}

TEST_F(LogTest, WorkerErrorsArriveOnTheMainLoop) {
    Log::configure(capturingConsole(lines, false));
    std::unique_ptr<QThread> worker(
        QThread::create([] { vexo::reportWorkerError("disk full", "#0 encode\n#1 run\n"); }));
    worker->start();
    // Blocks the main thread without running its event loop, so the report is made but cannot be
    // delivered yet. Only waitUntil below lets it through.
    worker->wait();
    EXPECT_TRUE(lines.empty()); // nothing is logged off the main loop
    ASSERT_TRUE(tovik::test::waitUntil([&] { return !lines.empty(); }));
    EXPECT_EQ(lines,
              Lines{"09:05:03.042 E isolate error: disk full\n      #0 encode\n      #1 run"});
}

TEST_F(LogTest, ResetRestoresTheStartUpState) {
    Log::configure(capturingConsole(lines, false));
    Log::reset();
    EXPECT_EQ(Log::minimumLevel(), LogLevel::warn);
    // An error passes the restored minimum of warn, so the empty vector proves that the sink
    // itself was dropped.
    Log::tag("t").e("gone");
    EXPECT_TRUE(lines.empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
