// A photo whose message declares a small size while its file is larger (a sender that lies to
// make everyone who scrolls past fetch a huge file): in the running program the tile's download
// stops at the declared size, and the tile offers its retry as after any failed download.

#include "app/core/files/file_controller.h"
#include "app/core/files/file_errors.h"
#include "app/core/files/file_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/shell/demo_world_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr std::int64_t kDeclaredBytes = 2'000;

// Bob sends Alice a painted photo of some fifteen kilobytes, whose message says 2,000 bytes.
constexpr char kLyingPhotoSeed[] = R"({
  "users": [
    {"username": "alice", "password": "alice123", "nickname": "Alice"},
    {"username": "bob", "password": "bob12345", "nickname": "Bob"}
  ],
  "contacts": [["alice", "bob"]],
  "messages": [
    {"from": "bob", "to": "alice", "photo": {"width": 800, "height": 600, "hue": 40,
                                              "declaredSize": 2000}},
    {"from": "bob", "to": "alice", "text": "A small one"}
  ]
})";

class DeclaredSizeLaunchTest : public test::DemoWorldLaunchFixture {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = DemoWorldLaunchFixture::simOptions();
        options.seedFile.clear();
        options.seedJson = QByteArray(kLyingPhotoSeed);
        return options;
    }

    // How the file's latest download ended, as the views of the file see it.
    FileResourceState fileState(const QString& fileId) {
        const auto controller =
            app().session().account().services().get<FileService>().fileController(fileId);
        FileResourceState state = controller->state();
        controller->release();
        return state;
    }

    // The file host's GETs of the file so far.
    int downloadsOf(const QString& fileId) const {
        int count = 0;
        for (const gwsim::HttpRecord& record : sim->httpRequests()) {
            count += record.route == gwsim::HttpRoute::download && record.fileId == fileId ? 1 : 0;
        }
        return count;
    }
};

TEST_F(DeclaredSizeLaunchTest, APhotoLargerThanItsMessageSaysFailsWithItsRetry) {
    saveSignIn("alice", "alice123");
    launch().resize(420, 800);
    const QString direct = directDialogOf("alice", "bob");
    ASSERT_TRUE(waitUntil(
        [&] {
            AccountSession& account = app().session().account();
            return account.bound() && test::dialogsCaughtUp(account.dialogServices());
        },
        30s));
    app().openChatById(direct);
    ChatMessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = rowWith(chatOf(direct), AssetType::photo)); }, 30s))
        << "the photo's row shows";
    const Asset asset = *row->section()->message().content.asset;
    ASSERT_EQ(asset.size, kDeclaredBytes);
    const std::optional<QByteArray> stored = sim->storedFile(asset.fileId);
    ASSERT_TRUE(stored);
    ASSERT_GT(stored->size(), 5 * kDeclaredBytes) << "the file is far larger than declared";

    const auto failedTooLarge = [&] {
        row = rowWith(chatOf(direct), AssetType::photo);
        const FileResourceState state = fileState(asset.fileId);
        return row && tileOf(*row).discState() == MediaDiscState::cloud &&
               state.status == FileResourceStatus::failed &&
               outcomeOf(state.error).code == FileError::tooLarge;
    };
    ASSERT_TRUE(waitUntil(failedTooLarge, 30s)) << "the tile's own download fails";
    EXPECT_EQ(downloadsOf(asset.fileId), 1);
    EXPECT_FALSE(
        app().session().account().services().get<FileService>().fileLocation(asset.fileId));
    QTest::qWait(400); // the chat's entrance ends before its picture is taken
    ASSERT_TRUE(_root->grab().save(screensFolder() + QStringLiteral("/photo-past-its-size.png")));

    // The disc is the retry: it asks the host again, and the file is refused again.
    QTest::mouseClick(
        row, Qt::LeftButton, Qt::NoModifier,
        row->bubble()->layout().asset->translated(row->bubbleRect().topLeft()).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return downloadsOf(asset.fileId) == 2; }, 30s))
        << "a tap on the disc fetches again";
    EXPECT_TRUE(waitUntil(failedTooLarge, 30s));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
