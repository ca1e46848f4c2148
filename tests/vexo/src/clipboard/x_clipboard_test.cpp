/*
 * Runs the clipboard calls against a scripted host in the same process. A test installs a handler
 * on the host end of a MessengerPair, then calls XClipboard with the app end and waits for the
 * task through runTask. An absent handler, an error or a null answer reads as an empty clipboard,
 * while a file entry that lacks its path is an error for the caller.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/clipboard/x_clipboard.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// GoogleTest builds a new fixture for each test, so a handler installed by one test does not
// answer in another.
class XClipboardTest : public ::testing::Test {
protected:
    // The MethodChannel is a temporary that is gone after the statement, yet the handler goes on
    // answering: the registration belongs to the messenger, under the channel name. That name has
    // to match the one XClipboard calls.
    void answer(std::function<void(const MethodCall&, MethodResult)> handler) {
        MethodChannel(messengers.host(), QStringLiteral("vexo/clipboard"))
            .setMethodCallHandler(std::move(handler));
    }

    MessengerPair messengers;
};

TEST_F(XClipboardTest, WithoutThePlugInOrOnItsErrorsTheAnswersAreNeutral) {
    // Used for three situations: no handler at all, a handler that reports an error, and one that
    // succeeds with null. None may throw or differ in its answer.
    auto expectNeutral = [this] {
        EXPECT_EQ(runTask(XClipboard::readImage(&messengers.app())), std::nullopt);
        EXPECT_TRUE(runTask(XClipboard::readFiles(&messengers.app())).isEmpty());
        EXPECT_FALSE(runTask(XClipboard::hasMedia(&messengers.app())));
    };
    expectNeutral();
    answer([](const MethodCall&, MethodResult result) {
        result.error(QStringLiteral("busy"), QStringLiteral("pasteboard busy"));
    });
    expectNeutral();
    answer([](const MethodCall&, MethodResult result) { result.success(); });
    expectNeutral();
}

TEST_F(XClipboardTest, ReadsFilesInOrderAndSkipsWhatIsNotAFile) {
    answer([](const MethodCall& call, MethodResult result) {
        // ASSERT_EQ leaves just the handler, not the test, and does so before an answer is given.
        ASSERT_EQ(call.method, QStringLiteral("readFiles"));
        // The number in the middle is dropped without disturbing the order of its neighbours. The
        // bookmark is optional: the first file comes back with nullopt, the second with its bytes.
        result.success(ValueList{
            ValueMap{{"path", Value("/home/u/a.txt")}, {"name", Value("a.txt")}},
            Value(42),
            ValueMap{{"path", Value("/home/u/b")},
                     {"name", Value("b")},
                     {"bookmark", Value(QByteArray("tok"))}},
        });
    });
    const QList<XClipboardFile> files = runTask(XClipboard::readFiles(&messengers.app()));
    EXPECT_EQ(files, (QList<XClipboardFile>{{"/home/u/a.txt", "a.txt", std::nullopt},
                                            {"/home/u/b", "b", QByteArray("tok")}}));
}

// An entry that is a map but has no path counts as a broken answer and throws, unlike the stray
// number above, which is skipped.
TEST_F(XClipboardTest, AFileWithoutPathOrNameIsAFailureOfTheCaller) {
    answer([](const MethodCall&, MethodResult result) {
        result.success(ValueList{ValueMap{{"name", Value("a.txt")}}});
    });
    EXPECT_THROW(runTask(XClipboard::readFiles(&messengers.app())), ChannelFormatError);
}

TEST_F(XClipboardTest, ImageAndMediaAnswersPassThrough) {
    // One handler serves both calls by method name; whatever is not readImage gets true.
    answer([](const MethodCall& call, MethodResult result) {
        if (call.method == QLatin1String("readImage")) {
            result.success(Value(QByteArray("\x89PNG", 4)));
        } else {
            result.success(true);
        }
    });
    EXPECT_EQ(runTask(XClipboard::readImage(&messengers.app())), QByteArray("\x89PNG", 4));
    EXPECT_TRUE(runTask(XClipboard::hasMedia(&messengers.app())));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
