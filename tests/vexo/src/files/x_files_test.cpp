// The file operations over "vexo/file": what each sends, how each answer maps to its result, and
// that failures reach the caller unchanged.

#include "tests/support/run_task.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/files/x_files.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// The fixture keeps both ends of the channel in one process: a handler on the host end plays the
// platform side, and the tests pass the app end to XFiles. No handler is set up front, so a test
// that calls XFiles before answer() or failWith() meets a host with nobody on the channel.
class XFilesTest : public ::testing::Test {
protected:
    // Every call answers `reply`; the calls are recorded.
    void answer(Value reply) {
        // The MethodChannel is a temporary, and the tests rely on its handler staying registered
        // with the messenger after the object is gone. A later answer() or failWith() takes over
        // the same channel, which lets one test go through several replies.
        MethodChannel(messengers.host(), QStringLiteral("vexo/file"))
            .setMethodCallHandler([this, reply](const MethodCall& call, MethodResult result) {
                // Recording comes before the reply, so refused calls are kept as well. The list
                // keeps growing when the reply is changed, so tests look at calls.back() or clear
                // it before they count.
                calls.push_back(call);
                result.success(reply);
            });
    }
    void failWith(const QString& code) {
        MethodChannel(messengers.host(), QStringLiteral("vexo/file"))
            .setMethodCallHandler([this, code](const MethodCall& call, MethodResult result) {
                calls.push_back(call);
                result.error(code, QStringLiteral("refused"));
            });
    }
    BinaryMessenger* app() { return &messengers.app(); }

    MessengerPair messengers;
    std::vector<MethodCall> calls;
};

// These three operations share one rule: true and false pass through, and null counts as false.
// The null row matters because a host that gives no answer must not look like success.
TEST_F(XFilesTest, BooleanAnswersMapNullToFailure) {
    struct Case {
        const char* name;
        Value reply;
        bool result;
    };
    const Case cases[] = {
        {"true", Value(true), true}, {"false", Value(false), false}, {"null", Value(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        EXPECT_EQ(runTask(XFiles::open(QStringLiteral("/f"), std::nullopt, std::nullopt, app())),
                  c.result);
        EXPECT_EQ(runTask(XFiles::showInFolder(QStringLiteral("/f"), std::nullopt, app())),
                  c.result);
        EXPECT_EQ(runTask(XFiles::share(QStringLiteral("/f"), std::nullopt, std::nullopt,
                                        std::nullopt, app())),
                  c.result);
    }
    // A wrong type is treated differently from null: text is not converted to a boolean but raises
    // a format error.
    answer(Value(QStringLiteral("yes")));
    EXPECT_THROW(runTask(XFiles::open(QStringLiteral("/f"), std::nullopt, std::nullopt, app())),
                 ChannelFormatError)
        << "a text where a boolean is expected";
}

// Two words have a meaning of their own, "saved" and "denied". Any other text, here "later", and
// null fall back to cancelled, so a word the caller doesn't know is not taken for a saved file.
TEST_F(XFilesTest, SaveCopyAnswersMapToSavedDeniedOrCancelled) {
    struct Case {
        const char* name;
        Value reply;
        XFileSaveStatus status;
    };
    const Case cases[] = {{"saved", Value("saved"), XFileSaveStatus::saved},
                          {"denied", Value("denied"), XFileSaveStatus::denied},
                          {"cancelled", Value("cancelled"), XFileSaveStatus::cancelled},
                          {"another word", Value("later"), XFileSaveStatus::cancelled},
                          {"null", Value(), XFileSaveStatus::cancelled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        EXPECT_EQ(runTask(XFiles::saveCopy(QStringLiteral("/f"), std::nullopt, app())), c.status);
    }
    // The fallback to cancelled covers unknown words and null, not other types: the number 1 is a
    // format error.
    answer(Value(1));
    EXPECT_THROW(runTask(XFiles::saveCopy(QStringLiteral("/f"), std::nullopt, app())),
                 ChannelFormatError);
}

// The path decides whether anything was picked. A null answer and a map holding just a name both
// give nullopt, while a path of the wrong type is an error.
TEST_F(XFilesTest, PickGivesNothingWithoutAPath) {
    answer(Value());
    EXPECT_EQ(runTask(XFiles::pick({}, app())), std::nullopt);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].arguments, Value(ValueMap{})) << "an empty map unless narrowed";
    answer(ValueMap{{"name", Value("a.txt")}});
    EXPECT_EQ(runTask(XFiles::pick({}, app())), std::nullopt);

    // The answer carries a size that has no counterpart in the expected XPickedFile below, and
    // none of its keys is a flag, so the last field is expected to be false.
    answer(ValueMap{{"path", Value("/tmp/a.txt")},
                    {"name", Value("a.txt")},
                    {"mimeType", Value("text/plain")},
                    {"size", Value(12)},
                    {"bookmark", Value(QByteArray("tok"))}});
    const auto picked = runTask(XFiles::pick({QStringLiteral("text/plain")}, app()));
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, (XPickedFile{"/tmp/a.txt", QStringLiteral("a.txt"),
                                    QStringLiteral("text/plain"), QByteArray("tok"), false}));
    // Two checks are needed here: the first shows that the value is not plain text, the second
    // that the key was sent at all. With the first alone, a missing key would pass too.
    EXPECT_EQ(stringArg(calls.back().arguments, QStringLiteral("mimeTypes")), std::nullopt);
    EXPECT_NE(toMap(calls.back().arguments)->find(QStringLiteral("mimeTypes")), nullptr);

    // A path that is present but is a number fails, unlike the missing path above, which counts as
    // nothing picked.
    answer(ValueMap{{"path", Value(7)}});
    EXPECT_THROW(runTask(XFiles::pick({}, app())), ChannelFormatError);
}

// The rectangle is built from two corners, (10, 20) and (110, 70), so the expected width is 110 -
// 10 = 100 and the height 70 - 20 = 50. Sending the second corner in place of the size would give
// 110 and 70 and fail.
TEST_F(XFilesTest, ShareSendsTheAnchorAsOriginAndSize) {
    answer(Value(true));
    runTask(XFiles::share(QStringLiteral("/f"), QStringLiteral("Title"), std::nullopt,
                          QRectF(QPointF(10, 20), QPointF(110, 70)), app()));
    ASSERT_EQ(calls.size(), 1U);
    // The pointer refers into calls[0], so it holds as long as no further call is recorded.
    const Value* rect = toMap(calls[0].arguments)->find(QStringLiteral("sourceRect"));
    ASSERT_TRUE(rect);
    EXPECT_EQ(
        *rect,
        Value(ValueMap{
            {"x", Value(10.0)}, {"y", Value(20.0)}, {"w", Value(100.0)}, {"h", Value(50.0)}}));
    EXPECT_EQ(stringArg(calls[0].arguments, QStringLiteral("title")), QStringLiteral("Title"));
    // An absent mimeType is left out of the map altogether. The single thumbnail request below
    // does the opposite with maxWidth, which it sends as null.
    EXPECT_EQ(toMap(calls[0].arguments)->find(QStringLiteral("mimeType")), nullptr);
}

// The caller matches frames to timestamps by index, so a frame that can't be used must leave an
// empty place and not shorten the list.
TEST_F(XFilesTest, VideoThumbnailsKeepOnePlacePerTimestamp) {
    const ValueMap frame{
        {"png", Value(QByteArray("png"))}, {"width", Value(96)}, {"height", Value(54)}};
    // The middle map has no height. That empties place 1, for timestamp 500, while its neighbours
    // stay where they are.
    answer(
        ValueList{frame, ValueMap{{"png", Value(QByteArray("png"))}, {"width", Value(96)}}, frame});
    const auto frames =
        runTask(XFiles::videoThumbnails(QStringLiteral("/v.mp4"), {0, 500, 1000}, app()));
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_TRUE(frames[0]);
    EXPECT_FALSE(frames[1]);
    EXPECT_TRUE(frames[2]);
    // The caller gave no width, so 96 is the value that videoThumbnails sends by itself.
    EXPECT_EQ(intArg(calls[0].arguments, QStringLiteral("maxWidth")), 96);

    // Even a null answer yields one empty place for each requested timestamp, two here.
    answer(Value());
    const auto none = runTask(XFiles::videoThumbnails(QStringLiteral("/v.mp4"), {0, 1}, app()));
    EXPECT_EQ(none.size(), 2U);
    EXPECT_FALSE(none[0] || none[1]);

    // The single form takes one map and not a list. The expected value is built from the image
    // bytes alone.
    answer(frame);
    EXPECT_EQ(runTask(XFiles::videoThumbnail(QStringLiteral("/v.mp4"), 250, std::nullopt,
                                             std::nullopt, std::nullopt, app())),
              XVideoThumbnail{QByteArray("png")});
    const ValueMap* sent = toMap(calls.back().arguments);
    ASSERT_NE(sent->find(QStringLiteral("maxWidth")), nullptr) << "always present";
    EXPECT_TRUE(sent->find(QStringLiteral("maxWidth"))->isNull());
    // Bytes without width and height do not make a thumbnail, so the result is nullopt and not an
    // error.
    answer(ValueMap{{"png", Value(QByteArray("png"))}});
    EXPECT_EQ(runTask(XFiles::videoThumbnail(QStringLiteral("/v.mp4"), 250, 320, std::nullopt,
                                             std::nullopt, app())),
              std::nullopt);
}

// withScopedAccess must pair each successful begin with an end, and the end must name the path
// that the action was given. That is the resolved path if the answer has one, otherwise the
// caller's own.
TEST_F(XFilesTest, ScopedAccessEndsWithThePathItUsedWhateverTheActionDoes) {
    struct Case {
        const char* name;
        Value begun; // the answer to beginScopedAccess
        bool actionFails;
        QString used;
    };
    const Case cases[] = {
        {"resolved path", ValueMap{{"path", Value("/resolved")}}, false, "/resolved"},
        {"no path in the answer", ValueMap{}, false, "/given"},
        {"the action fails", ValueMap{{"path", Value("/resolved")}}, true, "/resolved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the calls of the previous round must go before the exact
        // count of two is checked.
        calls.clear();
        answer(c.begun);
        QStringList seen;
        // The action captures locals by reference. The task is run to its end within the same
        // round, while they are still alive.
        auto run = XFiles::withScopedAccess<int>(
            QStringLiteral("/given"), QByteArray("tok"),
            [&](QString path) -> QCoro::Task<int> {
                seen << path;
                // One recorded call at this point means that begin has been sent and end has not.
                EXPECT_EQ(calls.size(), 1U) << "the access is held while the action runs";
                if (c.actionFails) {
                    // The exception is thrown inside a coroutine, so it travels through the task.
                    // It must still reach the caller after the access has been ended.
                    throw std::runtime_error("action failed");
                }
                co_return 7;
            },
            app());
        if (c.actionFails) {
            // A QCoro task can be moved but not copied, so it is handed over to runTask.
            EXPECT_THROW(runTask(std::move(run)), std::runtime_error);
        } else {
            EXPECT_EQ(runTask(std::move(run)), 7);
        }
        EXPECT_EQ(seen, QStringList{c.used});
        ASSERT_EQ(calls.size(), 2U);
        EXPECT_EQ(calls[0].method, QStringLiteral("beginScopedAccess"));
        EXPECT_EQ(bytesArg(calls[0].arguments, QStringLiteral("bookmark")), QByteArray("tok"));
        EXPECT_EQ(calls[1].method, QStringLiteral("endScopedAccess"));
        EXPECT_EQ(stringArg(calls[1].arguments, QStringLiteral("path")), c.used);
    }

    // Without a bookmark nothing is asked; a refused begin runs nothing.
    calls.clear();
    EXPECT_EQ(runTask(XFiles::withScopedAccess<int>(
                  QStringLiteral("/given"), std::nullopt,
                  [](QString) -> QCoro::Task<int> { co_return 1; }, app())),
              1);
    // The handler of the last case is still installed, so a call would have been recorded. An
    // empty list therefore proves that the host was not asked.
    EXPECT_TRUE(calls.empty());
    failWith(QStringLiteral("stale_bookmark"));
    bool ran = false;
    EXPECT_THROW(runTask(XFiles::withScopedAccess<int>(
                     QStringLiteral("/given"), QByteArray("tok"),
                     [&](QString) -> QCoro::Task<int> {
                         ran = true;
                         co_return 1;
                     },
                     app())),
                 PlatformException);
    EXPECT_FALSE(ran);
}

TEST_F(XFilesTest, FailuresReachTheCallerUnchanged) {
    // This must come before failWith(): gtest builds a new fixture for each test, so there is no
    // handler yet and the call finds no plugin.
    EXPECT_THROW(runTask(XFiles::open(QStringLiteral("/f"), std::nullopt, std::nullopt, app())),
                 MissingPluginException);
    failWith(QStringLiteral("not_found"));
    // A try block is used because the error's code has to be read, which EXPECT_THROW does not
    // offer. ADD_FAILURE is reached when saveCopy returns normally.
    try {
        runTask(XFiles::saveCopy(QStringLiteral("/f"), std::nullopt, app()));
        ADD_FAILURE() << "no failure";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("not_found"));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
