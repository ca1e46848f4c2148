/*
 * Runs the crash report drain against a fake host and checks what is logged and what is
 * acknowledged. The fixture installs a capturing sink before each test, so the records written by
 * the drain pile up in a list that is read once the task has ended. serve() plays the host over
 * the other end of the messenger pair: it hands out the reports and takes each other call as an
 * acknowledgement. The drain therefore has to be started after serve().
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/log.h"
#include "vexo/src/crash/x_crash.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// Holds the parts of a record as plain values, so that tests can read them after emit() has
// returned.
struct Captured {
    LogLevel level;
    QString tag;
    QString message;
    QString error; // empty: none
    // Needed beside the text: an error whose text is empty would otherwise look like no error.
    bool hasError;
    QString stack;
    LogFields fields;
};

class CapturingSink final : public LogSink {
public:
    // With the threshold at trace, the warnings and fatal records the tests count are let through.
    LogLevel minLevel() const override { return LogLevel::trace; }
    void emit(const LogRecord& record) override {
        records.push_back({record.level, record.tag, record.message,
                           record.error ? errorText(record.error) : QString(),
                           static_cast<bool>(record.error), record.stackTrace.text, record.fields});
    }
    std::vector<Captured> records;
};

QStringList keysOf(const LogFields& fields) {
    QStringList keys;
    for (const auto& field : fields) {
        keys << field.key;
    }
    return keys;
}

class XCrashTest : public ::testing::Test {
protected:
    // Member initializers run before this body, so the sink already exists although it is declared
    // further down.
    XCrashTest() { Log::configure(sink); }
    // The log is set up through static calls and outlives the fixture; without the reset a later
    // test would still write into this sink.
    ~XCrashTest() override { Log::reset(); }

    // Serves "vexo/crash" with `reports`; acknowledgements are recorded, or refused.
    void serve(Value reports, bool refuseAcks = false) {
        // The handler has to stay in place after this temporary channel is gone, since the drain
        // runs later. The reports are captured by value for the same reason.
        MethodChannel(messengers.host(), QStringLiteral("vexo/crash"))
            .setMethodCallHandler(
                [this, reports, refuseAcks](const MethodCall& call, MethodResult result) {
                    if (call.method == QLatin1String("drainPending")) {
                        result.success(reports);
                    } else if (refuseAcks) {
                        result.error(QStringLiteral("gone"));
                    } else {
                        // The description puts quotes around text, so an id sent as a string can
                        // be told from one sent as a number.
                        acks << describe(call.arguments);
                        result.success();
                    }
                });
    }

    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    MessengerPair messengers;
    QStringList acks;
};

TEST_F(XCrashTest, AHostWithoutTheChannelHasNothingToReport) {
    // A messenger with no handler behind it and no messenger at all both end quietly, without even
    // a warning.
    runTask(XCrash::drainAndReport(&messengers.app()));
    runTask(XCrash::drainAndReport(nullptr));
    EXPECT_TRUE(sink->records.empty());
}

TEST_F(XCrashTest, LogsEachReportAsFatalAndAcknowledgesIt) {
    serve(ValueList{
        ValueMap{{"id", Value(7)}, {"platform", Value("ios")}, {"name", Value("SIGABRT")}},
        Value(3), // not a report
        ValueMap{{"type", Value("NSException")},
                 {"reason", Value("")},
                 {"stack", Value("")},
                 {"callStackSymbols", ValueList{Value("frame 0"), Value("frame 1")}},
                 {"thread", Value(12)},
                 {"secret", Value("not a field")}},
        ValueMap{{"id", Value("b")},
                 {"platform", Value("linux")},
                 {"name", Value("SIGSEGV")},
                 {"message", Value("null pointer")},
                 {"stack", Value("#0 main")},
                 {"time", Value(std::int64_t{1700000000000})}},
    });
    runTask(XCrash::drainAndReport(&messengers.app()));

    // Four entries give three records: the bare number 3 is skipped and does not stop the rest.
    ASSERT_EQ(sink->records.size(), 3U);
    for (const auto& record : sink->records) {
        EXPECT_EQ(record.level, LogLevel::fatal);
        EXPECT_EQ(record.tag, QStringLiteral("vexo.crash"));
    }
    const Captured& first = sink->records[0];
    EXPECT_EQ(first.message, QStringLiteral("native crash (ios): SIGABRT"));
    // Without a reason or message, the name serves as the error text.
    EXPECT_EQ(first.error, QStringLiteral("SIGABRT"));
    EXPECT_EQ(first.stack, QString());
    EXPECT_EQ(keysOf(first.fields), (QStringList{"id", "platform"}));
    EXPECT_EQ(first.fields[0].value, QStringLiteral("7"));

    // An empty reason adds no " — " part but is still the error.
    const Captured& second = sink->records[1];
    // With no platform the text falls back to "native", and with no name the type is used.
    EXPECT_EQ(second.message, QStringLiteral("native crash (native): NSException"));
    EXPECT_TRUE(second.hasError);
    EXPECT_EQ(second.error, QString());
    // The empty stack counts as missing, so the symbol list is joined line by line in its place.
    EXPECT_EQ(second.stack, QStringLiteral("frame 0\nframe 1"));
    // Only known keys become fields: "secret" is dropped, and the parts already used for the
    // message, error and stack are not repeated.
    EXPECT_EQ(keysOf(second.fields), (QStringList{"thread"}));

    const Captured& third = sink->records[2];
    EXPECT_EQ(third.message, QStringLiteral("native crash (linux): SIGSEGV \u2014 null pointer"));
    EXPECT_EQ(third.error, QStringLiteral("null pointer"));
    EXPECT_EQ(third.stack, QStringLiteral("#0 main"));
    EXPECT_EQ(keysOf(third.fields), (QStringList{"id", "platform", "time"}));

    // Only reports with an id are acknowledged, with the id's text.
    EXPECT_EQ(acks, (QStringList{"\"7\"", "\"b\""}));
}

TEST_F(XCrashTest, AFailedAcknowledgementIsLoggedAndTheRestGoOn) {
    serve(ValueList{ValueMap{{"id", Value("a")}}, ValueMap{{"id", Value("b")}}},
          /*refuseAcks=*/true);
    runTask(XCrash::drainAndReport(&messengers.app()));
    QStringList messages;
    for (const auto& record : sink->records) {
        messages << record.message;
    }
    // The order shows that a report is logged before it is acknowledged, so a refused
    // acknowledgement loses no report. The reports carry only an id, hence the short message.
    EXPECT_EQ(messages, (QStringList{"native crash (native)", "ackCrash failed",
                                     "native crash (native)", "ackCrash failed"}));
    EXPECT_EQ(sink->records[1].level, LogLevel::warn);
}

TEST_F(XCrashTest, AFailedDrainIsAWarningAndANullAnswerHoldsNothing) {
    MethodChannel(messengers.host(), QStringLiteral("vexo/crash"))
        .setMethodCallHandler([](const MethodCall&, MethodResult result) {
            result.error(QStringLiteral("io"), QStringLiteral("disk gone"));
        });
    runTask(XCrash::drainAndReport(&messengers.app()));
    ASSERT_EQ(sink->records.size(), 1U);
    EXPECT_EQ(sink->records[0].level, LogLevel::warn);
    EXPECT_EQ(sink->records[0].message, QStringLiteral("drainPending failed"));

    // The first half left a warning behind; clearing it lets the final check speak for the null
    // answer alone. serve() then replaces the failing handler.
    sink->records.clear();
    serve(Value());
    runTask(XCrash::drainAndReport(&messengers.app()));
    EXPECT_TRUE(sink->records.empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
