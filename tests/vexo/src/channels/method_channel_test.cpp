/*
 * Drives MethodChannel and the BinaryMessenger beneath it with both ends in one process. A call
 * made on one end is queued, reaches the handler set on the other end in a later turn of the event
 * loop, and its answer comes back the same way. The tests cover what the caller sees for each kind
 * of answer, threads and ordering, and traffic in both directions. The last ones destroy the
 * MessengerPair while a call is at different points of that path, and expect the caller to hear at
 * once.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QThread>

#include <gtest/gtest.h>
#include <thread>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using tovik::test::waitUntil;
using namespace std::chrono_literals;

class MethodChannelTest : public ::testing::Test {
protected:
    // Comes first because both channels are built from its ends; they share a name and differ only
    // in the end they sit on.
    MessengerPair messengers;
    MethodChannel app{messengers.app(), QStringLiteral("vexo/test")};
    MethodChannel plugin{messengers.host(), QStringLiteral("vexo/test")};
};

TEST_F(MethodChannelTest, ACallWithoutAHandlerIsTheMissingHandlerFailure) {
    // Nothing on the host end handles this name; the fixture's plugin channel uses another one and
    // sets no handler here either.
    MethodChannel nobody(messengers.app(), QStringLiteral("vexo/crash"));
    try {
        runTask(nobody.invoke(QStringLiteral("drain")));
        ADD_FAILURE() << "no exception";
    } catch (const MissingPluginException& missing) {
        // The exception has to name the channel and method, so the test catches it instead of
        // using EXPECT_THROW.
        EXPECT_EQ(missing.channel(), QStringLiteral("vexo/crash"));
        EXPECT_EQ(missing.method(), QStringLiteral("drain"));
    }
}

TEST_F(MethodChannelTest, AnUnknownMethodIsTheSameFailureAsNoHandler) {
    plugin.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method == QLatin1String("known")) {
            result.success();
        } else {
            result.notImplemented();
        }
    });
    EXPECT_THROW(runTask(app.invoke(QStringLiteral("unknown"))), MissingPluginException);
    // success() without an argument reaches the caller as a default Value.
    EXPECT_EQ(runTask(app.invoke(QStringLiteral("known"))), Value());
}

TEST_F(MethodChannelTest, CarriesTheArgumentAndTheAnswer) {
    plugin.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method != QLatin1String("describe")) {
            result.notImplemented();
            // The result has been answered at this point, so the handler must leave before it
            // reaches another answer below.
            return;
        }
        const auto path = stringArg(call.arguments, QStringLiteral("path"));
        if (!path) {
            result.error(QStringLiteral("bad_args"), QStringLiteral("path required"));
            return;
        }
        // The part after the last slash is the name: "/tmp/a.png" gives "a.png".
        result.success(ValueMap{{QStringLiteral("name"), Value(path->section('/', -1))},
                                {QStringLiteral("size"), Value(12)}});
    });

    const Value answer = runTask(app.invoke(
        QStringLiteral("describe"), ValueMap{{QStringLiteral("path"), Value("/tmp/a.png")}}));
    EXPECT_EQ(stringArg(answer, QStringLiteral("name")), QStringLiteral("a.png"));
    EXPECT_EQ(intArg(answer, QStringLiteral("size")), 12);

    try {
        // The map has no path, so stringArg gives nothing and the handler takes its bad_args
        // branch.
        runTask(app.invoke(QStringLiteral("describe"), ValueMap{}));
        ADD_FAILURE() << "no exception";
    } catch (const PlatformException& failed) {
        // The handler gave no details, so they compare equal to a default Value.
        EXPECT_EQ(failed.error(), (PlatformError{QStringLiteral("bad_args"),
                                                 QStringLiteral("path required"), Value()}));
    }
}

TEST_F(MethodChannelTest, AHandleSentAsADoubleReadsAsATruncatedInteger) {
    plugin.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        // Sends the argument back untouched, so the double makes the whole round trip and is
        // turned into an integer only by intArg below.
        result.success(ValueMap{{QStringLiteral("handle"), call.arguments}});
    });
    // 3.7 must read as 3, which tells truncation from rounding; 3.0 alone would not.
    for (const auto& [sent, read] : {std::pair{3.0, 3}, std::pair{3.7, 3}}) {
        const Value answer = runTask(app.invoke(QStringLiteral("create"), Value(sent)));
        EXPECT_EQ(intArg(answer, QStringLiteral("handle")), read) << sent;
    }
}

TEST_F(MethodChannelTest, HandlersAndRepliesNeverRunInsideTheCallThatCausedThem) {
    bool handled = false;
    bool insideHandler = false;
    bool answeredInsideHandler = false;
    bool answered = false;
    plugin.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        handled = true;
        // True only while result.success runs, so a reply callback called directly from it would
        // see the flag set and copy it.
        insideHandler = true;
        result.success(Value(1));
        insideHandler = false;
    });
    app.invokeMethod(QStringLiteral("m"), {},
                     [&](Value) {
                         answered = true;
                         answeredInsideHandler = insideHandler;
                     },
                     {});
    // invokeMethod has returned and no event loop turn has run yet, so the handler must not have
    // been called.
    EXPECT_FALSE(handled);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(answeredInsideHandler);
}

TEST_F(MethodChannelTest, AnswersFromAWorkerArriveOnTheMainThreadInOrder) {
    std::vector<std::thread> workers;
    plugin.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        // The result moves into the thread, since the worker is the one that answers; the value is
        // copied so that it does not depend on call.
        workers.emplace_back([result = std::move(result), value = call.arguments]() mutable {
            result.success(value);
        });
        // Joining at once lets one worker finish before the next call is handled, which fixes the
        // order of the answers. It also keeps a joinable thread from being destroyed, which would
        // end the process.
        workers.back().join();
    });

    std::vector<std::int64_t> answers;
    bool allOnMainThread = true;
    for (int i = 0; i < 20; ++i) {
        app.invokeMethod(QStringLiteral("echo"), Value(i),
                         [&](Value answer) {
                             allOnMainThread &= QThread::currentThread() == qApp->thread();
                             // Dereferenced without a check, as each call sends an int and the
                             // handler echoes it.
                             answers.push_back(*toInt(answer));
                         },
                         {});
    }
    // The callbacks write to locals of this test, so it waits for all 20 before it goes on.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 20; }));
    EXPECT_TRUE(allOnMainThread);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(answers[i], i);
    }
}

TEST_F(MethodChannelTest, OneNameCarriesCallsBothWaysWithoutEitherSideSeeingItsOwn) {
    QStringList appSaw;
    QStringList pluginSaw;
    // Both ends register under the same name. Each call must reach only the handler on the
    // opposite end, so each list ends up with one entry.
    app.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        appSaw << call.method;
        result.success();
    });
    plugin.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        pluginSaw << call.method;
        result.success();
    });
    runTask(app.invoke(QStringLiteral("setHasRegions"), Value(true)));
    runTask(plugin.invoke(QStringLiteral("zipProgress"), ValueMap{}));
    EXPECT_EQ(pluginSaw, QStringList{QStringLiteral("setHasRegions")});
    EXPECT_EQ(appSaw, QStringList{QStringLiteral("zipProgress")});
}

TEST_F(MethodChannelTest, AnUnansweredCallIsAnsweredAsNotImplemented) {
    // The handler returns without using its result, which is then destroyed; that has to produce
    // an answer, or the caller would wait for ever.
    plugin.setMethodCallHandler([](const MethodCall&, MethodResult) {});
    EXPECT_THROW(runTask(app.invoke(QStringLiteral("forgotten"))), MissingPluginException);
}

TEST_F(MethodChannelTest, ARemovedHandlerNoLongerAnswers) {
    plugin.setMethodCallHandler(
        [](const MethodCall&, MethodResult result) { result.success(Value("here")); });
    EXPECT_EQ(runTask(app.invoke(QStringLiteral("m"))), Value("here"));
    // An empty handler takes the registration away, and the next call fails as if none had been
    // set.
    plugin.setMethodCallHandler({});
    EXPECT_THROW(runTask(app.invoke(QStringLiteral("m"))), MissingPluginException);
}

TEST(BinaryMessenger, ListsTheChannelsItHandlesInRegistrationOrder) {
    MessengerPair messengers;
    for (const auto* name : {"vexo/file", "vexo/crypto", "vexo/clipboard"}) {
        messengers.host().setMessageHandler(QString::fromLatin1(name),
                                            [](const QByteArray&, BinaryReply) {});
    }
    // Removes the middle of three names, which shows that the remaining two keep their order.
    messengers.host().setMessageHandler(QStringLiteral("vexo/crypto"), {});
    EXPECT_EQ(messengers.host().handledChannels(),
              (QStringList{QStringLiteral("vexo/file"), QStringLiteral("vexo/clipboard")}));
    // Each end keeps its own list: what the host handles does not show up on the app side.
    EXPECT_TRUE(messengers.app().handledChannels().isEmpty());
}

TEST(BinaryMessenger, ASenderStillWaitingWhenThePairGoesHearsTheMissingHandlerAnswerAtOnce) {
    // Where the message is when the pair goes: not yet delivered, held by a handler that would
    // answer later, or answered with the answer not yet carried back.
    enum class Stage { queued, held, answered };
    for (const Stage stage : {Stage::queued, Stage::held, Stage::answered}) {
        SCOPED_TRACE(int(stage));
        // Lives outside the inner block, so the reply can outlast the pair it belongs to.
        std::optional<BinaryReply> late;
        std::vector<std::optional<QByteArray>> answers;
        bool handled = false;
        {
            MessengerPair messengers;
            messengers.host().setMessageHandler(QStringLiteral("c"),
                                                [&](const QByteArray&, BinaryReply reply) {
                                                    // Keeping the reply alive stops it from being
                                                    // answered when the handler returns.
                                                    handled = true;
                                                    late = std::move(reply);
                                                });
            messengers.app().send(
                QStringLiteral("c"), QByteArray("m"),
                [&](std::optional<QByteArray> answer) { answers.push_back(answer); });
            if (stage != Stage::queued) {
                // The queued stage skips this wait; with no event loop turn, its message is still
                // undelivered when the block ends.
                ASSERT_TRUE(waitUntil([&] { return handled; }, 5s));
            }
            if (stage == Stage::answered) {
                // The answer is given but no turn follows, so it is still on its way when the pair
                // is destroyed.
                late->send(QByteArray("x"));
            }
            EXPECT_TRUE(answers.empty());
        }
        // No event loop turn is needed: a process that is ending may never have one again.
        ASSERT_EQ(answers.size(), 1u);
        // This holds for the answered stage as well: the "x" that was under way is lost, and the
        // sender hears nullopt in its place.
        EXPECT_EQ(answers.front(), std::nullopt);
        // An answer given once the pair is gone reaches nobody.
        if (late && late->isPending()) {
            // The queued stage never gets here, because its handler did not run and late was never
            // filled.
            late->send(QByteArray("too late"));
        }
        // Dropping the reply must not answer a second time either; the turns that follow would
        // bring such an answer out.
        late.reset();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(handled, stage != Stage::queued) << "a message still queued is dropped";
    }
}

TEST(MethodChannel, ACallUnderWayWhenTheHostGoesFailsAsAMissingHandler) {
    // Held by pointer so that the test can destroy the pair in the middle of a call.
    auto host = std::make_unique<MessengerPair>();
    // Storing the result keeps the call open after the handler returns; letting it go would answer
    // the call as not implemented.
    std::optional<MethodResult> held;
    // This channel object is a temporary that is gone after the statement, but its handler stays
    // registered with the messenger.
    MethodChannel(host->host(), QStringLiteral("vexo/camera"))
        .setMethodCallHandler(
            [&](const MethodCall&, MethodResult result) { held.emplace(std::move(result)); });
    std::optional<QString> failedMethod;
    MethodChannel(host->app(), QStringLiteral("vexo/camera"))
        .invokeMethod(
            QStringLiteral("dispose"), {}, [](Value) { ADD_FAILURE() << "no answer expected"; },
            [&](std::exception_ptr failure) {
                try {
                    // Rethrowing is how the type behind an exception_ptr is found; here it must be
                    // MissingPluginException, as nothing else is caught.
                    std::rethrow_exception(failure);
                } catch (const MissingPluginException& missing) {
                    failedMethod = missing.method();
                }
            });
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }, 5s));
    // The failure callback has to run during this reset, since the next line checks its effect
    // without another event loop turn.
    host.reset();
    EXPECT_EQ(failedMethod, QStringLiteral("dispose"));
    // The caller already has its failure, so this answer must go nowhere; if it did arrive, the
    // success callback would report a test failure.
    held->success(Value("late"));
    held.reset();
    QCoreApplication::processEvents();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
