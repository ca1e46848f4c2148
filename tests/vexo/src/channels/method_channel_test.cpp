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

class MethodChannelTest : public ::testing::Test {
protected:
    MessengerPair messengers;
    MethodChannel app{messengers.app(), QStringLiteral("vexo/test")};
    MethodChannel plugin{messengers.host(), QStringLiteral("vexo/test")};
};

TEST_F(MethodChannelTest, ACallWithoutAHandlerIsTheMissingHandlerFailure) {
    MethodChannel nobody(messengers.app(), QStringLiteral("vexo/crash"));
    try {
        runTask(nobody.invoke(QStringLiteral("drain")));
        ADD_FAILURE() << "no exception";
    } catch (const MissingPluginException& missing) {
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
    EXPECT_EQ(runTask(app.invoke(QStringLiteral("known"))), Value());
}

TEST_F(MethodChannelTest, CarriesTheArgumentAndTheAnswer) {
    plugin.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method != QLatin1String("describe")) {
            result.notImplemented();
            return;
        }
        const auto path = stringArg(call.arguments, QStringLiteral("path"));
        if (!path) {
            result.error(QStringLiteral("bad_args"), QStringLiteral("path required"));
            return;
        }
        result.success(ValueMap{{QStringLiteral("name"), Value(path->section('/', -1))},
                                {QStringLiteral("size"), Value(12)}});
    });

    const Value answer = runTask(app.invoke(
        QStringLiteral("describe"), ValueMap{{QStringLiteral("path"), Value("/tmp/a.png")}}));
    EXPECT_EQ(stringArg(answer, QStringLiteral("name")), QStringLiteral("a.png"));
    EXPECT_EQ(intArg(answer, QStringLiteral("size")), 12);

    try {
        runTask(app.invoke(QStringLiteral("describe"), ValueMap{}));
        ADD_FAILURE() << "no exception";
    } catch (const PlatformException& failed) {
        EXPECT_EQ(failed.error(), (PlatformError{QStringLiteral("bad_args"),
                                                 QStringLiteral("path required"), Value()}));
    }
}

TEST_F(MethodChannelTest, AHandleSentAsADoubleReadsAsATruncatedInteger) {
    plugin.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        result.success(ValueMap{{QStringLiteral("handle"), call.arguments}});
    });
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
    EXPECT_FALSE(handled);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(answeredInsideHandler);
}

TEST_F(MethodChannelTest, AnswersFromAWorkerArriveOnTheMainThreadInOrder) {
    std::vector<std::thread> workers;
    plugin.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        workers.emplace_back([result = std::move(result), value = call.arguments]() mutable {
            result.success(value);
        });
        workers.back().join();
    });

    std::vector<std::int64_t> answers;
    bool allOnMainThread = true;
    for (int i = 0; i < 20; ++i) {
        app.invokeMethod(QStringLiteral("echo"), Value(i),
                         [&](Value answer) {
                             allOnMainThread &= QThread::currentThread() == qApp->thread();
                             answers.push_back(*toInt(answer));
                         },
                         {});
    }
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 20; }));
    EXPECT_TRUE(allOnMainThread);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(answers[i], i);
    }
}

TEST_F(MethodChannelTest, OneNameCarriesCallsBothWaysWithoutEitherSideSeeingItsOwn) {
    QStringList appSaw;
    QStringList pluginSaw;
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
    plugin.setMethodCallHandler([](const MethodCall&, MethodResult) {});
    EXPECT_THROW(runTask(app.invoke(QStringLiteral("forgotten"))), MissingPluginException);
}

TEST_F(MethodChannelTest, ARemovedHandlerNoLongerAnswers) {
    plugin.setMethodCallHandler(
        [](const MethodCall&, MethodResult result) { result.success(Value("here")); });
    EXPECT_EQ(runTask(app.invoke(QStringLiteral("m"))), Value("here"));
    plugin.setMethodCallHandler({});
    EXPECT_THROW(runTask(app.invoke(QStringLiteral("m"))), MissingPluginException);
}

TEST(BinaryMessenger, ListsTheChannelsItHandlesInRegistrationOrder) {
    MessengerPair messengers;
    for (const auto* name : {"vexo/file", "vexo/crypto", "vexo/clipboard"}) {
        messengers.host().setMessageHandler(QString::fromLatin1(name),
                                            [](const QByteArray&, BinaryReply) {});
    }
    messengers.host().setMessageHandler(QStringLiteral("vexo/crypto"), {});
    EXPECT_EQ(messengers.host().handledChannels(),
              (QStringList{QStringLiteral("vexo/file"), QStringLiteral("vexo/clipboard")}));
    EXPECT_TRUE(messengers.app().handledChannels().isEmpty());
}

TEST(BinaryMessenger, DropsWhatIsStillUnderWayWhenItGoes) {
    bool handled = false;
    bool answered = false;
    {
        MessengerPair messengers;
        messengers.host().setMessageHandler(QStringLiteral("c"),
                                            [&](const QByteArray&, BinaryReply reply) {
                                                handled = true;
                                                reply.send(QByteArray("x"));
                                            });
        messengers.app().send(QStringLiteral("c"), QByteArray("m"),
                              [&](std::optional<QByteArray>) { answered = true; });
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(handled);
    EXPECT_FALSE(answered);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
