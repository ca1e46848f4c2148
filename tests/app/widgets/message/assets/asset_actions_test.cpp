// Saving and sharing a message's file through a stand-in desktop, against the simulator.

#include "app/widgets/message/assets/asset_actions.h"
#include "tests/app/widgets/message/assets/media_test_support.h"
#include "vexo/src/channels/channel_errors.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// Stands in for the desktop's save and share dialogs: it notes the paths it is given, and `answer`
// or `fail` steer how a save ends. The tests keep their own pointer to it, so they can change the
// outcome between two saves.
class StandInExportPlatform final : public FileExportPlatform {
public:
    QStringList saved;
    QStringList shared;
    // Returned by a save that does not throw. The path is recorded whatever this says, so `saved`
    // counts the saves that got this far, not the ones that succeeded.
    FileSaveStatus answer = FileSaveStatus::saved;
    bool fail = false;

    QCoro::Task<FileSaveStatus> saveCopy(QString path, std::optional<QString>) override {
        // Throws before the path is recorded, so a failing save leaves `saved` as it was. The
        // exception is kept in the task and surfaces where the caller awaits it.
        if (fail) {
            throw vexo::PlatformException(vexo::PlatformError{
                QStringLiteral("save_failed"), QStringLiteral("disk full"), {}});
        }
        saved.push_back(path);
        co_return answer;
    }
    QCoro::Task<void> share(QString path, std::optional<QString>) override {
        shared.push_back(path);
        co_return;
    }
    QCoro::Task<void> openSettings() override {
        ++settingsOpened;
        co_return;
    }
    int settingsOpened = 0;
};

class AssetActionsTest : public ::testing::Test, public MediaFilesFixture {
protected:
    std::shared_ptr<StandInExportPlatform> platform = std::make_shared<StandInExportPlatform>();
    QStringList shown;
    // Must stay below `platform` and `shown`: members are built in declaration order, and this one
    // copies the platform pointer at once. No question callback is passed, so a denied save ends
    // in a toast here.
    MessageAssetActions actions{*reader, platform,
                                [this](const QString& text) { shown.push_back(text); }};
};

TEST_F(AssetActionsTest, SavingAFileThatIsNotHereFetchesItFirst) {
    const Asset asset =
        upload(AssetType::photo, QStringLiteral("view.jpg"), patternedBytes(40'000, 12));
    // The sending account uploaded the file and `reader` is another account, so the save has to
    // download it before the platform gets a path that exists.
    runTask(actions.saveAsset(asset));
    ASSERT_EQ(platform->saved.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(platform->saved.front()));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Saved")});

    platform->answer = FileSaveStatus::cancelled;
    runTask(actions.saveAsset(asset));
    EXPECT_EQ(shown.size(), 1) << "a cancelled save says nothing";

    platform->answer = FileSaveStatus::denied;
    runTask(actions.saveAsset(asset));
    EXPECT_EQ(shown.back(), QStringLiteral("Allow storage access in Settings to save files"))
        << "without a way to ask, a denied save is told";

    // `answer` is still denied here, but `fail` is checked first, so the last toast comes from the
    // exception.
    platform->fail = true;
    runTask(actions.saveAsset(asset));
    EXPECT_EQ(shown.back(), QStringLiteral("Couldn't save"));
}

// A denied save asks whether to open the settings; only a confirmed question opens them.
TEST_F(AssetActionsTest, ADeniedSaveAsksToOpenTheSettings) {
    const Asset asset =
        upload(AssetType::photo, QStringLiteral("view.jpg"), patternedBytes(20'000, 7));
    platform->answer = FileSaveStatus::denied;
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        QStringList asked;
        MessageAssetActions asking(
            *reader, platform, [this](const QString& text) { shown.push_back(text); },
            [&asked, confirmed](QString title, QString confirm,
                                QString cancel) -> QCoro::Task<bool> {
                asked << title << confirm << cancel;
                co_return confirmed;
            });
        // Both rounds share one platform, so the count is compared with its value before the save:
        // 0 more when refused, 1 more when confirmed.
        const int before = platform->settingsOpened;
        runTask(asking.saveAsset(asset));
        EXPECT_EQ(asked, (QStringList{"Allow storage access in Settings to save files",
                                      "Open Settings", "Cancel"}));
        EXPECT_EQ(platform->settingsOpened - before, confirmed ? 1 : 0);
        EXPECT_TRUE(shown.isEmpty()) << "no toast besides the question";
    }
}

TEST_F(AssetActionsTest, AFileThatCannotBeHadIsNotSavedOrShared) {
    Asset missing;
    missing.type = AssetType::photo;
    missing.fileId = QStringLiteral("0badf11e");
    missing.key = kMediaKey;
    missing.iv = kMediaIv;
    // Share runs before save while `shown` is still empty; in the other order the toast of the
    // save would hide whether share says something.
    runTask(actions.shareAsset(missing));
    EXPECT_TRUE(platform->shared.isEmpty());
    EXPECT_TRUE(shown.isEmpty()) << "share fails silently";
    runTask(actions.saveAsset(missing));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Couldn't save")});
    EXPECT_TRUE(platform->saved.isEmpty());

    EXPECT_FALSE(MessageAssetActions::exportable(std::nullopt));
    Asset queued;
    EXPECT_FALSE(MessageAssetActions::exportable(queued));
    // `missing` counts as exportable although its file cannot be fetched: the check looks at what
    // the asset carries, not at whether a download would work.
    EXPECT_TRUE(MessageAssetActions::exportable(missing));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
