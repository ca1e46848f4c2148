/*
 * Checks the wrappers that decide what becomes of a failed channel call: replace it with a value,
 * log it, translate it, fall back to another implementation or pass it on. PolicyTest::call asks a
 * fake clipboard plug-in for one of four outcomes, and each test feeds the resulting task through
 * a wrapper and runs it to its end with runTask. The tests also show where each wrapper stops, as
 * some let an undecodable reply or a missing plug-in through as an exception.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// Records warnings while it lives.
class WarningCapture {
public:
    // A Qt message handler is a plain function that cannot capture this, so it finds the object
    // through the static pointer. The pointer is set first, as the handler dereferences it. While
    // this object lives, messages of other types are swallowed.
    WarningCapture() {
        current() = this;
        _previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg) {
                    current()->lines << text;
                }
            });
    }
    ~WarningCapture() {
        // The old handler goes back before the pointer is cleared; the other way round, a warning
        // in between would dereference null. Captures must not overlap, because they share that
        // one pointer.
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }

    QStringList lines;

private:
    // Returns a reference to the pointer, so that the constructor and destructor can assign
    // through it.
    static WarningCapture*& current() {
        static WarningCapture* capture = nullptr;
        return capture;
    }
    QtMessageHandler _previous;
};

// The order must match the names array in PolicyTest::call, which uses the value as an index.
enum class Outcome { Success, PlatformFailure, MissingPlugin, Undecodable };

// A plug-in that answers each method as its name says.
class PolicyTest : public ::testing::Test {
protected:
    PolicyTest() {
        messengers.host().setMessageHandler(
            QStringLiteral("vexo/clipboard"), [](const QByteArray& message, BinaryReply reply) {
                const auto& codec = StandardMethodCodec::instance();
                const QString method = codec.decodeMethodCall(message).method;
                if (method == QLatin1String("success")) {
                    reply.send(codec.encodeSuccessEnvelope(Value("native")));
                } else if (method == QLatin1String("platform")) {
                    reply.send(codec.encodeErrorEnvelope(
                        {QStringLiteral("decode_failed"), QStringLiteral("bad png"), Value()}));
                } else if (method == QLatin1String("undecodable")) {
                    // A reply does arrive here, but its single byte does not decode as an
                    // envelope; callers see ChannelFormatError. The explicit length keeps the byte
                    // array at exactly one byte.
                    reply.send(QByteArray("\x07", 1));
                } else {
                    // An empty reply is what the caller sees as MissingPluginException. The name
                    // "missing" ends up here because no branch above matches it.
                    reply.send(std::nullopt);
                }
            });
    }

    QCoro::Task<Value> call(Outcome outcome) {
        static const char* const names[] = {"success", "platform", "missing", "undecodable"};
        // For example, Outcome::MissingPlugin has the value 2 and so sends "missing".
        return channel.invoke(QString::fromLatin1(names[static_cast<int>(outcome)]));
    }

    MessengerPair messengers;
    MethodChannel channel{messengers.app(), QStringLiteral("vexo/clipboard")};
};

TEST_F(PolicyTest, NeutralValueReplacesBothChannelFailures) {
    const Value neutral(ValueList{});
    EXPECT_EQ(runTask(orNeutral(call(Outcome::Success), neutral)), Value("native"));
    EXPECT_EQ(runTask(orNeutral(call(Outcome::PlatformFailure), neutral)), neutral);
    EXPECT_EQ(runTask(orNeutral(call(Outcome::MissingPlugin), neutral)), neutral);
    // A reply that cannot be decoded is not replaced: the neutral value stands in only for a
    // platform error or a missing plug-in.
    EXPECT_THROW(runTask(orNeutral(call(Outcome::Undecodable), neutral)), ChannelFormatError);
}

TEST_F(PolicyTest, LogAndContinueLogsAsAskedAndCompletes) {
    const struct {
        // The missing flag matters only when the plug-in is missing: the first row asks for
        // silence and still expects its platform error in the log.
        Outcome outcome;
        MissingPluginLog missing;
        bool logged;
    } cases[] = {
        {Outcome::PlatformFailure, MissingPluginLog::Silent, true},
        {Outcome::MissingPlugin, MissingPluginLog::Silent, false},
        {Outcome::MissingPlugin, MissingPluginLog::Logged, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        // A new capture for each row, so lines counts only the warnings of that row.
        WarningCapture warnings;
        EXPECT_EQ(runTask(logAndContinue(call(c.outcome), QStringLiteral("notifications"),
                                         QStringLiteral("show failed"), c.missing)),
                  std::nullopt);
        if (c.logged) {
            ASSERT_EQ(warnings.lines.size(), 1);
            // Only the start is compared: the tag, a colon and the given text. What follows it is
            // left open.
            EXPECT_TRUE(warnings.lines[0].startsWith(QStringLiteral("notifications: show failed")))
                << warnings.lines[0].toStdString();
        } else {
            EXPECT_TRUE(warnings.lines.isEmpty());
        }
    }
    // Success passes its value through, where the failures above gave nullopt.
    EXPECT_EQ(
        runTask(logAndContinue(call(Outcome::Success), QStringLiteral("t"), QStringLiteral("w"))),
        Value("native"));
    EXPECT_THROW(runTask(logAndContinue(call(Outcome::Undecodable), QStringLiteral("t"),
                                        QStringLiteral("w"))),
                 ChannelFormatError);
}

// Built from the PlatformError that translated catches, keeping its code and message so that the
// test can compare them.
struct VideoPlayerException : std::runtime_error {
    explicit VideoPlayerException(const PlatformError& error)
        : std::runtime_error("video player"), code(error.code), message(error.message) {}
    QString code;
    std::optional<QString> message;
};

TEST_F(PolicyTest, TranslateTurnsPlatformErrorsIntoTheBindingsOwnException) {
    try {
        runTask(translated<VideoPlayerException>(call(Outcome::PlatformFailure)));
        // Reached only when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "no exception";
    } catch (const VideoPlayerException& error) {
        EXPECT_EQ(error.code, QStringLiteral("decode_failed"));
        EXPECT_EQ(error.message, QStringLiteral("bad png"));
    }
    // Only platform errors are translated, so a missing plug-in keeps its own exception type.
    EXPECT_THROW(runTask(translated<VideoPlayerException>(call(Outcome::MissingPlugin))),
                 MissingPluginException);
    EXPECT_EQ(runTask(translated<VideoPlayerException>(call(Outcome::Success))), Value("native"));
}

TEST_F(PolicyTest, FallBackReplacesAnyFailureWithTheInProcessImplementation) {
    int fallbacks = 0;
    // The coroutine reaches fallbacks through this closure, so the closure is a named variable
    // that outlives every task started from it.
    auto inProcess = [&]() -> QCoro::Task<Value> {
        ++fallbacks;
        co_return Value("in process");
    };
    for (const auto outcome :
         {Outcome::PlatformFailure, Outcome::MissingPlugin, Outcome::Undecodable}) {
        EXPECT_EQ(runTask(withFallback(call(outcome), inProcess)), Value("in process"));
    }
    EXPECT_EQ(runTask(withFallback(call(Outcome::Success), inProcess)), Value("native"));
    // One for each failure in the loop; the successful call must not have started the fallback.
    EXPECT_EQ(fallbacks, 3);
}

TEST_F(PolicyTest, PropagateHandsEveryFailureOnUnchanged) {
    EXPECT_THROW(runTask(propagated(call(Outcome::PlatformFailure))), PlatformException);
    EXPECT_THROW(runTask(propagated(call(Outcome::MissingPlugin))), MissingPluginException);
    // Even the undecodable reply keeps its type, so callers of propagated have three kinds of
    // exception to expect.
    EXPECT_THROW(runTask(propagated(call(Outcome::Undecodable))), ChannelFormatError);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
