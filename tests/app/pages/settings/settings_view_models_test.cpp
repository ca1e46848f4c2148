// The profile editor, notification settings, settings panel and appearance without widgets.

#include "app/pages/settings/appearance_view_model.h"
#include "app/pages/settings/edit_profile_view_model.h"
#include "app/pages/settings/notification_settings_view_model.h"
#include "app/pages/settings/settings_panel_view_model.h"
#include "tests/app/pages/settings/fake_settings_account.h"
#include "vexo/src/core/detach.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeDeviceLook;
using tovik::test::FakeSettingsAccount;
using tovik::test::settingsUser;

namespace {
namespace TOVIK_UNITY_ID {

// ---- profile ----

class EditProfileViewModelTest : public ::testing::Test {
protected:
    // The close callback writes into the same list as the account's requests, so a single
    // comparison checks both which requests went out and that closing came after them. Both
    // callbacks capture the fixture, so the model must not outlive it.
    std::unique_ptr<EditProfileViewModel> make() {
        return std::make_unique<EditProfileViewModel>(
            account, [this] { account->calls << "close"; },
            [this](QString (AppLocalizations::*text)() const) { told.push_back(text); });
    }

    // A picture file of `bytes` bytes in `folder`.
    static QString writePicture(const QTemporaryDir& folder, qint64 bytes) {
        // The content is filler, not a real image: the tests look at the byte count, which comes
        // back in entries such as "updateAvatar 1234 bytes". The open is checked with EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value. The
        // file is closed when the function returns, before anyone reads the path.
        const QString picture = folder.filePath(QStringLiteral("me.png"));
        QFile file(picture);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'p'));
        return picture;
    }

    // Shared with the model, so a test can answer a request after the model has sent it. gtest
    // builds a new fixture for each test but not for each table row, which is why the loops reset
    // this state themselves.
    std::shared_ptr<FakeSettingsAccount> account = std::make_shared<FakeSettingsAccount>();
    // Holds which message was asked for, not its text, so the checks do not depend on a language.
    std::vector<QString (AppLocalizations::*)() const> told;
};

TEST_F(EditProfileViewModelTest, SavesOnlyWhatChangedTrimmedThenCloses) {
    struct Case {
        const char* name;
        const char* nickname;
        const char* signature;
        QStringList calls;
        std::optional<ProfileFault> fault;
    };
    // The stored profile is "Alice" and "Tea first.", and the comparison comes after trimming: "
    // Tea first. " sends nothing, while "   " is sent as an empty signature. The nickname limits
    // are met from both sides: "Al" and twenty letters pass, "A" and twenty-one fail. In the "one
    // after trimming" row the signature changed too, yet nothing is sent, so a bad nickname holds
    // back the whole save.
    const Case cases[] = {
        {"unchanged", "Alice", "Tea first.", {"close"}, std::nullopt},
        {"spaces around", "  Al  ", " Tea first. ", {"updateNickname Al", "close"}, std::nullopt},
        {"signature only", "Alice", "Coffee.", {"updateBio Coffee.", "close"}, std::nullopt},
        {"signature cleared", "Alice", "   ", {"updateBio ", "close"}, std::nullopt},
        {"both", "Alicia", "", {"updateNickname Alicia", "updateBio ", "close"}, std::nullopt},
        {"one after trimming", " A ", "x", {}, ProfileFault::nicknameLength},
        {"twenty-one", "abcdefghijklmnopqrstu", "", {}, ProfileFault::nicknameLength},
        {"twenty",
         "abcdefghijklmnopqrst",
         "Tea first.",
         {"updateNickname abcdefghijklmnopqrst", "close"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        account->calls.clear();
        account->signedIn = settingsUser(7, "Alice", "Tea first.");
        // Both answers are completed before the save starts, so it can run to its end in one go. A
        // fresh promise is needed for each row because the previous one is already settled.
        account->nicknameReply = {};
        account->nicknameReply.complete();
        account->bioReply = {};
        account->bioReply.complete();
        auto model = make();
        vexo::detach(model->save(QString::fromUtf8(c.nickname), QString::fromUtf8(c.signature)));
        FakeSettingsAccount::flush();
        // The whole list is compared, so an extra request or a changed order (nickname, signature,
        // close) fails the row.
        EXPECT_EQ(account->calls, c.calls) << c.name;
        EXPECT_EQ(model->fault(), c.fault) << c.name;
        // After a successful save the model stays busy, as the editor is on its way out; a
        // rejected nickname leaves it free for another try.
        EXPECT_EQ(model->saving(), !c.fault.has_value()) << c.name << ": closing keeps it busy";
    }
}

TEST_F(EditProfileViewModelTest, ARefusalShowsUnderTheFieldsAndASavedNicknameStaysSaved) {
    struct Case {
        const char* name;
        bool nicknameFails;
        int status;
        ProfileFault fault;
        QStringList calls;
    };
    // The same nickname request gives two faults depending on the status: 400 blames the nickname,
    // 500 is a general failure. No row expects "close", so the editor stays open after a refusal,
    // even when the nickname was already stored.
    const Case cases[] = {
        {"nickname refused", true, 400, ProfileFault::invalidNickname, {"updateNickname Bob"}},
        {"nickname fails", true, 500, ProfileFault::failed, {"updateNickname Bob"}},
        {"signature fails",
         false,
         500,
         ProfileFault::failed,
         {"updateNickname Bob", "updateBio x"}},
    };
    for (const Case& c : cases) {
        account->calls.clear();
        account->signedIn = settingsUser(7, "Alice", "");
        // Both answers stay open here, so the first save is still waiting for the nickname when
        // the second one is tried.
        account->nicknameReply = {};
        account->bioReply = {};
        auto model = make();
        vexo::detach(model->save(QStringLiteral("Bob"), QStringLiteral("x")));
        // The expected lists hold "updateNickname Bob" once, so a request sent by this second call
        // would fail the row.
        vexo::detach(model->save(QStringLiteral("Bob"), QStringLiteral("x"))); // refused: busy
        EXPECT_TRUE(model->saving()) << c.name;
        if (c.nicknameFails) {
            account->nicknameReply.fail(FakeSettingsAccount::refusal(c.status));
        } else {
            account->nicknameReply.complete();
            // Lets the save move past the nickname and send the signature before that request is
            // refused.
            FakeSettingsAccount::flush();
            account->bioReply.fail(FakeSettingsAccount::refusal(c.status));
        }
        FakeSettingsAccount::flush();
        EXPECT_EQ(account->calls, c.calls) << c.name;
        EXPECT_EQ(model->fault(), c.fault) << c.name;
        EXPECT_FALSE(model->saving()) << c.name;
        // The underlying error is kept for the general fault alone; a 400 is fully told by
        // invalidNickname.
        EXPECT_EQ(static_cast<bool>(model->failure()), c.fault == ProfileFault::failed) << c.name;
    }
}

TEST_F(EditProfileViewModelTest, AfterALogoutTheEditorShowsNothing) {
    account->signedIn = settingsUser(7, "Alice", "");
    auto model = make();
    int notified = 0;
    const auto unsubscribe = vexo::subscribe(*model, [&] { ++notified; });
    EXPECT_TRUE(model->shown());
    // Changing the flag tells nobody by itself; the model's listeners hear of it through the
    // account's notification, which must be passed on exactly once.
    account->isCurrent = false;
    account->changed.notifyListeners();
    EXPECT_FALSE(model->shown());
    EXPECT_EQ(notified, 1);
    // The listener refers to a local counter that is destroyed before the model, so it is removed
    // first.
    unsubscribe();
}

TEST_F(EditProfileViewModelTest, AChosenPictureShowsWhileItIsSavedAndEveryFailureIsAToast) {
    QTemporaryDir folder;
    const QString picture = writePicture(folder, 1234);
    // Names the point where the flow ends: in the dialog, while reading the file, or in the
    // upload.
    enum class Reply { cancelled, picked, pickFails, missingFile, uploadFails };
    struct Case {
        const char* name;
        Reply reply;
        QStringList calls;
        bool toast; // "Couldn't save, please try again"
        bool keepsPicture;
    };
    // Cancelling is a choice and stays silent, while the three failures each give one toast. A
    // missing file fails before any upload is sent. A refused upload drops the picture that was
    // already on show.
    const Case cases[] = {
        {"cancelled", Reply::cancelled, {"chooseAvatar"}, false, false},
        {"picked", Reply::picked, {"chooseAvatar", "updateAvatar 1234 bytes"}, false, true},
        {"no dialog", Reply::pickFails, {"chooseAvatar"}, true, false},
        {"file gone", Reply::missingFile, {"chooseAvatar"}, true, false},
        {"refused", Reply::uploadFails, {"chooseAvatar", "updateAvatar 1234 bytes"}, true, false},
    };
    for (const Case& c : cases) {
        account->calls.clear();
        account->signedIn = settingsUser(7, "Alice", "");
        account->pickReply = {};
        account->avatarReply = {};
        told.clear();
        switch (c.reply) {
        case Reply::cancelled:
            account->pickReply.complete(std::nullopt);
            break;
        case Reply::picked:
        case Reply::uploadFails:
            account->pickReply.complete(picture);
            break;
        case Reply::pickFails:
            account->pickReply.fail(std::make_exception_ptr(std::runtime_error("no host")));
            break;
        case Reply::missingFile:
            account->pickReply.complete(folder.filePath(QStringLiteral("gone.png")));
            break;
        }
        auto model = make();
        vexo::detach(model->changeAvatar());
        FakeSettingsAccount::flush();
        // Just these two replies get as far as an upload, which is now waiting on avatarReply; the
        // other rows have already finished.
        if (c.reply == Reply::picked || c.reply == Reply::uploadFails) {
            EXPECT_TRUE(model->uploading()) << c.name;
            // The fallback to an empty array turns a missing picture into a failed size check
            // instead of an exception.
            EXPECT_EQ(model->pickedAvatar().value_or(QByteArray()).size(), 1234)
                << c.name << ": the picture shows while it is saved";
            // A second tap while the upload runs changes nothing.
            vexo::detach(model->changeAvatar());
            FakeSettingsAccount::flush();
            if (c.reply == Reply::picked) {
                account->avatarReply.complete();
            } else {
                account->avatarReply.fail(FakeSettingsAccount::refusal(500));
            }
            FakeSettingsAccount::flush();
        }
        EXPECT_EQ(account->calls, c.calls) << c.name;
        EXPECT_EQ(model->pickedAvatar().has_value(), c.keepsPicture) << c.name;
        EXPECT_EQ(told.size(), c.toast ? 1U : 0U) << c.name;
        // EXPECT does not stop the test, so the emptiness check keeps front() from being called on
        // an empty vector.
        if (c.toast && !told.empty()) {
            EXPECT_EQ(told.front(), &AppLocalizations::couldntSave) << c.name;
        }
        EXPECT_EQ(model->fault(), std::nullopt) << c.name << ": the fields have nothing to say";
        EXPECT_FALSE(model->uploading()) << c.name;
        EXPECT_FALSE(model->saving()) << c.name;
    }
}

// A picture that arrives after its editor closed, or while a save of the profile runs, is
// dropped unsent.
TEST_F(EditProfileViewModelTest, APictureChosenTooLateIsDropped) {
    QTemporaryDir folder;
    const QString picture = writePicture(folder, 64);
    for (const bool editorClosed : {false, true}) {
        SCOPED_TRACE(editorClosed ? "the editor closed" : "a save runs");
        account->calls.clear();
        account->signedIn = settingsUser(7, "Alice", "");
        account->pickReply = {};
        account->avatarReply = {};
        // Left open so that the profile save is still running when the picture arrives.
        account->nicknameReply = {};
        auto model = make();
        vexo::detach(model->changeAvatar());
        FakeSettingsAccount::flush();
        if (editorClosed) {
            // The detached changeAvatar is still waiting for the dialog at this point, so its
            // remainder has to cope with the model being gone.
            model.reset();
        } else {
            vexo::detach(model->save(QStringLiteral("Alicia"), QString()));
            FakeSettingsAccount::flush();
            // Stops the test if no save is running, since the checks below would then prove
            // nothing about a busy editor.
            ASSERT_TRUE(model->saving());
        }
        account->pickReply.complete(picture);
        FakeSettingsAccount::flush();
        // Looks for this one entry because the rest of the list differs between the runs: the busy
        // one also holds a nickname request.
        EXPECT_FALSE(account->calls.contains(QStringLiteral("updateAvatar 64 bytes")));
        if (model) {
            EXPECT_FALSE(model->pickedAvatar().has_value());
            EXPECT_FALSE(model->uploading());
        }
        // Settles the waiting save while its model still exists; in the closed run no save was
        // started.
        account->nicknameReply.complete();
        FakeSettingsAccount::flush();
    }
}

// ---- notifications ----

class NotificationSettingsViewModelTest : public ::testing::Test {
protected:
    std::unique_ptr<NotificationSettingsViewModel> make() {
        return std::make_unique<NotificationSettingsViewModel>(
            account, [this](QString (AppLocalizations::*text)() const) { told.push_back(text); });
    }

    std::shared_ptr<FakeSettingsAccount> account = std::make_shared<FakeSettingsAccount>();
    std::vector<QString (AppLocalizations::*)() const> told;
};

TEST_F(NotificationSettingsViewModelTest, TheSwitchShowsTheStoredPreference) {
    struct Case {
        std::optional<QString> stored;
        bool on;
    };
    // Exactly "true" in lower case switches it on. A missing value and "TRUE" both count as off.
    const Case cases[] = {
        {std::nullopt, false},
        {QStringLiteral("false"), false},
        {QStringLiteral("true"), true},
        {QStringLiteral("TRUE"), false},
    };
    for (const Case& c : cases) {
        account->calls.clear();
        account->preferenceReply = {};
        auto model = make();
        // The page counts as loading from construction, before load() is called, so the default
        // value is not taken for the stored one.
        EXPECT_TRUE(model->loading());
        vexo::detach(model->load());
        account->preferenceReply.complete(c.stored);
        FakeSettingsAccount::flush();
        EXPECT_FALSE(model->loading());
        EXPECT_FALSE(model->failure());
        EXPECT_EQ(model->doNotDisturb(), c.on) << c.stored.value_or("missing").toStdString();
        EXPECT_FALSE(model->pushEnabled());
        EXPECT_EQ(account->calls, QStringList{"preference notifications:dnd"});
    }
}

TEST_F(NotificationSettingsViewModelTest, AFailedLoadIsShownWithItsRetry) {
    auto model = make();
    vexo::detach(model->load());
    account->preferenceReply.fail(FakeSettingsAccount::refusal(500));
    FakeSettingsAccount::flush();
    EXPECT_TRUE(model->failure());
    EXPECT_FALSE(model->loading());
    // The old promise has already failed, so the retry needs a new one to get a different answer.
    account->preferenceReply = {};
    account->preferenceReply.complete(QStringLiteral("true"));
    vexo::detach(model->load());
    FakeSettingsAccount::flush();
    EXPECT_FALSE(model->failure());
    EXPECT_TRUE(model->doNotDisturb());
}

TEST_F(NotificationSettingsViewModelTest, AFlipShowsAtOnceAndAFailedSavePutsBackWhatItsFlipFound) {
    account->preferenceReply.complete(std::nullopt);
    auto model = make();
    vexo::detach(model->load());
    FakeSettingsAccount::flush();
    // Drops the entry left by the load, so the list below holds the flips alone.
    account->calls.clear();
    vexo::Promise<void> first;
    vexo::Promise<void> second;
    // Handed out in order, one for each flip. The test keeps both promises so that it can answer
    // them in reverse.
    account->setPreferenceReplies = {first, second};

    model->toggleDoNotDisturb(true);
    EXPECT_TRUE(model->doNotDisturb()) << "the switch moves before the answer";
    model->toggleDoNotDisturb(false);
    EXPECT_FALSE(model->doNotDisturb());
    EXPECT_EQ(account->calls, (QStringList{"setPreference notifications:dnd=true",
                                           "setPreference notifications:dnd=false"}));
    // The newer save is answered first. Its flip went from on to off, so the failure restores on,
    // not the off that was loaded at the start.
    second.fail(FakeSettingsAccount::refusal(500));
    FakeSettingsAccount::flush();
    EXPECT_TRUE(model->doNotDisturb()) << "the value shown before the failing flip";
    EXPECT_EQ(told.size(), 1U);
    // The older save now succeeds late; it must neither move the switch nor add a toast.
    first.complete();
    FakeSettingsAccount::flush();
    EXPECT_TRUE(model->doNotDisturb());
    EXPECT_EQ(told.size(), 1U);

    vexo::Promise<void> late;
    account->setPreferenceReplies = {late};
    model->toggleDoNotDisturb(false);
    // The page goes while its save is unanswered, so the failure that follows has no model to
    // report to.
    model.reset();
    late.fail(FakeSettingsAccount::refusal(500));
    FakeSettingsAccount::flush();
    EXPECT_EQ(told.size(), 1U) << "no toast once the page went";
}

// ---- panel ----

TEST(SettingsPanelViewModelTest, LanguageNames) {
    EXPECT_EQ(SettingsPanelViewModel::languageName(QStringLiteral("en")),
              QStringLiteral("English"));
    EXPECT_EQ(SettingsPanelViewModel::languageName(QStringLiteral("zh")), QStringLiteral("中文"));
    // A code without a known name is shown as it is.
    EXPECT_EQ(SettingsPanelViewModel::languageName(QStringLiteral("fr")), QStringLiteral("fr"));
}

TEST(SettingsPanelViewModelTest, OpeningTheShownScreenDoesNothingAndOnlyWideRowsAreMarked) {
    auto account = std::make_shared<FakeSettingsAccount>();
    auto look = std::make_shared<FakeDeviceLook>();
    std::vector<SettingsDetail> opened;
    SettingsPanelViewModel model(account, look,
                                 [&](SettingsDetail detail) { opened.push_back(detail); });
    model.open(SettingsDetail::devices);
    // Opening a screen does not by itself mark it as shown; that takes setShown. The second open
    // of devices is therefore dropped, while about is reported but devices stays selected.
    model.setShown(SettingsDetail::devices);
    model.open(SettingsDetail::devices);
    model.open(SettingsDetail::about);
    EXPECT_EQ(opened, (std::vector{SettingsDetail::devices, SettingsDetail::about}));
    // The second argument says whether the layout is wide; a narrow one marks no row, not even
    // that of the shown screen.
    EXPECT_TRUE(model.selected(SettingsDetail::devices, true));
    EXPECT_FALSE(model.selected(SettingsDetail::devices, false));
    EXPECT_FALSE(model.selected(SettingsDetail::about, true));

    model.setShown(SettingsDetail::profile);
    model.open(SettingsDetail::profile);
    EXPECT_EQ(opened.size(), 2U) << "the header of the shown editor opens nothing";
    EXPECT_FALSE(model.selected(SettingsDetail::profile, true)) << "the header is never marked";
}

TEST(SettingsPanelViewModelTest, ValuesFollowTheAccountAndTheLook) {
    auto account = std::make_shared<FakeSettingsAccount>();
    auto look = std::make_shared<FakeDeviceLook>();
    SettingsPanelViewModel model(account, look, {});
    int notified = 0;
    const auto unsubscribe = vexo::subscribe(model, [&] { ++notified; });
    // An unknown count differs from zero: it is empty until the account supplies one, and 0 is
    // then a real value.
    EXPECT_EQ(model.folderCount(), std::nullopt);
    account->folders = 0;
    account->changed.notifyListeners();
    EXPECT_EQ(model.folderCount(), 0);
    look->setLanguage(QStringLiteral("zh"));
    EXPECT_EQ(model.languageName(), QStringLiteral("中文"));
    look->setBrightness(Brightness::dark);
    EXPECT_EQ(model.brightness(), Brightness::dark);
    // One notification for the account and one each for language and brightness, so the model
    // listens to both sources without repeating itself.
    EXPECT_EQ(notified, 3);
    unsubscribe();
}

// ---- appearance ----

TEST(AppearanceViewModelTest, SizesMapToStepsAndBackOneWritePerChange) {
    struct Case {
        int size;
        int index;
    };
    // The last two sizes are not steps and fall back to index 2, the step of size 16. This is not
    // rounding: 18 lies nearer to 19, which has index 4.
    const Case cases[] = {{14, 0}, {16, 2}, {19, 4}, {26, 6}, {18, 2}, {0, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(AppearanceViewModel::indexOfSize(c.size), c.index) << c.size;
    }
    auto look = std::make_shared<FakeDeviceLook>();
    AppearanceViewModel model(look);
    // Index 5 writes 23, and choosing it again writes nothing. Indexes out of range are clamped:
    // 99 becomes the last step, 26, and -3 the first, 14.
    model.selectSizeIndex(5);
    model.selectSizeIndex(5);
    model.selectSizeIndex(99);
    model.selectSizeIndex(-3);
    EXPECT_EQ(look->writes, (QStringList{"23", "26", "14"}));
    EXPECT_EQ(model.sizeIndex(), 0);
}

TEST(AppearanceViewModelTest, PreviewBubblesWidenForLargeTextOnNarrowWindowsOnly) {
    // On a narrow window the wider factor applies at 23 and 26 but not yet at 19; on a wide one
    // even 26 keeps 0.78.
    EXPECT_DOUBLE_EQ(AppearanceViewModel::previewWidthFactor(26, false), 0.86);
    EXPECT_DOUBLE_EQ(AppearanceViewModel::previewWidthFactor(23, false), 0.86);
    EXPECT_DOUBLE_EQ(AppearanceViewModel::previewWidthFactor(19, false), 0.78);
    EXPECT_DOUBLE_EQ(AppearanceViewModel::previewWidthFactor(26, true), 0.78);
}

} // namespace TOVIK_UNITY_ID
} // namespace
