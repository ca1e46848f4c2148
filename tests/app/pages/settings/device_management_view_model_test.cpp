// The device list without widgets: how a session is worded and drawn, loading, and ending a
// session (asked first; this device's own session also signs out here).

#include "app/pages/settings/device_management_view_model.h"
#include "tests/app/pages/settings/fake_settings_account.h"
#include "vexo/src/core/detach.h"

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::deviceSession;
using tovik::test::FakeSettingsAccount;

namespace {
namespace TOVIK_UNITY_ID {

// The name is the device model, or the localized word for unknown when the model is empty. The
// subtitle joins the system and the version, marked with a "v", by a bullet, and leaves the bullet
// out when one of them is empty.
TEST(DeviceRowTextTest, NamesIconsAndSubtitlesFollowTheDeviceDescription) {
    struct Case {
        const char* model;
        const char* system;
        const char* version;
        const char* english;
        const char* chinese;
        IconGlyph icon;
        const char* subtitle;
    };
    // Case does not matter for the icon: "LINUX box" gets the Linux one. "Phone X1" names no known
    // kind and gets the general icon. So does the empty model in the last row, although its system
    // says macOS, because the icon is chosen from the name alone.
    const Case cases[] = {
        {"MacBookPro18,3", "macOS 14.5", "2.0.2", "MacBookPro18,3", "MacBookPro18,3",
         DesignIcons::deviceMac, "macOS 14.5 • v2.0.2"},
        {"macos", "", "2.0.2", "macos", "macos", DesignIcons::deviceMac, "v2.0.2"},
        {"iPad13,1", "iPadOS 17", "", "iPad13,1", "iPad13,1", DesignIcons::deviceIpad, "iPadOS 17"},
        {"iPhone15,2", "iOS 17.5", "2.0.1", "iPhone15,2", "iPhone15,2", DesignIcons::deviceIphone,
         "iOS 17.5 • v2.0.1"},
        // "ios" is tested before "mac": a model naming both is a phone.
        {"ios-mac bridge", "", "", "ios-mac bridge", "ios-mac bridge", DesignIcons::deviceIphone,
         ""},
        {"Android 14", "", "", "Android 14", "Android 14", DesignIcons::deviceAndroid, ""},
        {"Windows Desktop", "Windows 11", "2.0.2", "Windows Desktop", "Windows Desktop",
         DesignIcons::deviceWindows, "Windows 11 • v2.0.2"},
        {"LINUX box", "", "", "LINUX box", "LINUX box", DesignIcons::deviceLinux, ""},
        {"Phone X1", "", "", "Phone X1", "Phone X1", DesignIcons::devices, ""},
        {"", "macOS 14.5", "2.0.2", "Unknown", "未知", DesignIcons::devices, "macOS 14.5 • v2.0.2"},
    };
    const auto english = lookupAppLocalizations({QStringLiteral("en"), {}, {}});
    const auto chinese = lookupAppLocalizations({QStringLiteral("zh"), {}, {}});
    for (const Case& c : cases) {
        const proto::DeviceInfo device =
            deviceSession("s", c.model, c.system, c.version).deviceInfo();
        const QString name = DeviceRowText::name(device, *english);
        EXPECT_EQ(name, QString::fromUtf8(c.english)) << c.model;
        EXPECT_EQ(DeviceRowText::name(device, *chinese), QString::fromUtf8(c.chinese)) << c.model;
        EXPECT_EQ(DeviceRowText::icon(name), c.icon) << c.model;
        EXPECT_EQ(DeviceRowText::subtitle(device), QString::fromUtf8(c.subtitle)) << c.model;
    }
}

TEST(DeviceRowTextTest, TheQuestionQuotesTheDeviceNameAsItIs) {
    const auto english = lookupAppLocalizations({QStringLiteral("en"), {}, {}});
    const auto chinese = lookupAppLocalizations({QStringLiteral("zh"), {}, {}});
    EXPECT_EQ(DeviceRowText::kickQuestion(QStringLiteral("MacBookPro18,3"), *english),
              QStringLiteral("Log out \"MacBookPro18,3\"?"));
    EXPECT_EQ(DeviceRowText::kickQuestion(QStringLiteral("MacBookPro18,3"), *chinese),
              QStringLiteral("确定将“MacBookPro18,3”退出登录吗？"));
    // Markup in a device name must come out as typed, neither escaped nor dropped.
    EXPECT_EQ(DeviceRowText::kickQuestion(QStringLiteral("<b>x</b>"), *english),
              QStringLiteral("Log out \"<b>x</b>\"?"));
}

class DeviceManagementViewModelTest : public ::testing::Test {
protected:
    // Builds a model whose two callbacks report to the fixture: the question notes the device
    // model and replies with `answer`, and a message is kept as a pointer to its text, so no
    // language is involved. Both capture the fixture, which outlives the models.
    std::unique_ptr<DeviceManagementViewModel> make() {
        return std::make_unique<DeviceManagementViewModel>(
            account,
            [this](proto::DeviceInfo device) -> QCoro::Task<bool> {
                asked << device.deviceModel();
                co_return answer;
            },
            [this](QString (AppLocalizations::*text)() const) { told.push_back(text); });
    }
    // A model whose list has loaded with `sessions`.
    std::unique_ptr<DeviceManagementViewModel>
    loaded(std::vector<proto::ListSessionsRespSession> sessions) {
        // A new promise replaces the one an earlier load may have used up. It is settled before
        // the load starts, so the load finds its answer waiting.
        account->sessionsReply = {};
        account->sessionsReply.complete(std::move(sessions));
        auto model = make();
        // The load is started without waiting for it; the flush below gives it the turns it needs
        // to finish.
        vexo::detach(model->load());
        FakeSettingsAccount::flush();
        // Drops the "listSessions" of this load, so that a test compares just the calls it causes
        // itself.
        account->calls.clear();
        return model;
    }
    static QStringList ids(const DeviceManagementViewModel& model) {
        QStringList shown;
        for (const auto& session : model.sessions()) {
            shown << session.sessionId();
        }
        return shown;
    }

    // Shared with the models, so a request can still be answered after its model is destroyed.
    std::shared_ptr<FakeSettingsAccount> account = std::make_shared<FakeSettingsAccount>();
    QStringList asked;
    bool answer = true;
    std::vector<QString (AppLocalizations::*)() const> told;
};

TEST_F(DeviceManagementViewModelTest, LoadingKeepsTheSessionsWithADeviceDescriptionInOrder) {
    proto::ListSessionsRespSession bare;
    bare.setSessionId(QStringLiteral("bare"));
    auto model = make();
    // The model counts as loading even before load() is called, so a new screen does not flash its
    // empty state.
    EXPECT_TRUE(model->loading());
    vexo::detach(model->load());
    EXPECT_TRUE(model->loading());
    // "b" stays before "a", as the list is not sorted. "a" has an empty description and is kept,
    // while `bare` has none at all and is left out: what counts is that a description is present,
    // not what it says.
    account->sessionsReply.complete(std::vector{deviceSession("b", "iPhone15,2", "", ""), bare,
                                                deviceSession("a", "", "", "")});
    FakeSettingsAccount::flush();
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(ids(*model), (QStringList{"b", "a"}));

    auto onlyBare = loaded({bare});
    EXPECT_TRUE(onlyBare->sessions().empty()) << "nothing to show: the empty state";
}

TEST_F(DeviceManagementViewModelTest, AFailedLoadIsKeptUntilTheRetrySucceeds) {
    auto model = make();
    vexo::detach(model->load());
    // Settled after the request has begun, so this goes through the waiting and not through an
    // answer ready beforehand.
    account->sessionsReply.fail(FakeSettingsAccount::refusal(500));
    FakeSettingsAccount::flush();
    EXPECT_FALSE(model->loading());
    EXPECT_TRUE(model->failure());

    // The old promise holds the refusal, and a retry on it would fail again at once.
    account->sessionsReply = {};
    vexo::detach(model->load());
    EXPECT_TRUE(model->loading());
    EXPECT_FALSE(model->failure()) << "a retry starts clean";
    account->sessionsReply.complete(std::vector{deviceSession("a", "Mac", "", "")});
    FakeSettingsAccount::flush();
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(ids(*model), QStringList{"a"});
}

TEST_F(DeviceManagementViewModelTest, EndingASessionAsksFirstAndRemovesItsRowOnSuccess) {
    struct Case {
        const char* name;
        bool confirmed;
        bool serviceEnds;
        QStringList calls;
        QStringList left;
        bool toldCouldntSave;
    };
    // "cancelled" would succeed at the service, so its empty call list shows that the answer to
    // the question alone stopped it. "refused" keeps both rows and gives one message.
    const Case cases[] = {
        {"cancelled", false, true, {}, {"a", "b"}, false},
        {"ended", true, true, {"terminateSession b"}, {"a"}, false},
        {"refused", true, false, {"terminateSession b"}, {"a", "b"}, true},
    };
    for (const Case& c : cases) {
        asked.clear();
        told.clear();
        answer = c.confirmed;
        auto model = loaded(
            {deviceSession("a", "Mac", "", ""), deviceSession("b", "iPhone15,2", "iOS", "2.0.2")});
        account->terminateReply = {};
        if (c.serviceEnds) {
            account->terminateReply.complete();
        } else {
            account->terminateReply.fail(FakeSettingsAccount::refusal(500));
        }
        // Index 1 is the row of "b", the iPhone.
        vexo::detach(model->confirmKick(1));
        FakeSettingsAccount::flush();
        // The question is asked in all three cases, also when the answer is no.
        EXPECT_EQ(asked, QStringList{"iPhone15,2"}) << c.name;
        EXPECT_EQ(account->calls, c.calls) << c.name;
        EXPECT_EQ(ids(*model), c.left) << c.name;
        EXPECT_EQ(told.size(), c.toldCouldntSave ? 1U : 0U) << c.name;
    }
}

TEST_F(DeviceManagementViewModelTest, EndingThisDevicesOwnSessionAlsoSignsOutHere) {
    account->ownSession = QStringLiteral("mine");
    // Settled once for both requests below, as each of them awaits this same promise.
    account->terminateReply.complete();
    auto model = loaded(
        {deviceSession("mine", "macos", "", "2.0.2"), deviceSession("other", "Mac", "", "")});
    // Ends the other device first, to show that a foreign session does not sign out here. "mine"
    // keeps index 0 afterwards.
    vexo::detach(model->confirmKick(1));
    FakeSettingsAccount::flush();
    EXPECT_EQ(account->calls, QStringList{"terminateSession other"});

    vexo::detach(model->confirmKick(0));
    FakeSettingsAccount::flush();
    // The session is ended at the service before the local sign-out.
    EXPECT_EQ(account->calls,
              (QStringList{"terminateSession other", "terminateSession mine", "logoutHere"}));
    EXPECT_TRUE(model->sessions().empty());
}

TEST_F(DeviceManagementViewModelTest, AnAnswerAfterTheScreenWentTouchesNothing) {
    auto model = loaded({deviceSession("a", "Mac", "", "")});
    vexo::detach(model->confirmKick(0));
    FakeSettingsAccount::flush();
    // The request is sent and still waits for its answer when the model goes away.
    EXPECT_EQ(account->calls, QStringList{"terminateSession a"});
    // The waiting coroutine outlives the model. When it resumes it has to notice that, or it would
    // work on a destroyed object and show its message anyway.
    model.reset();
    account->terminateReply.fail(FakeSettingsAccount::refusal(500));
    FakeSettingsAccount::flush();
    EXPECT_TRUE(told.empty()) << "no toast for a screen that is gone";

    // The same for a load. There is no value left to compare: the point is that the late answer is
    // taken without touching the destroyed model.
    account->sessionsReply = {};
    auto loading = make();
    vexo::detach(loading->load());
    loading.reset();
    account->sessionsReply.complete(std::vector{deviceSession("a", "Mac", "", "")});
    FakeSettingsAccount::flush(); // resumes into nothing
}

} // namespace TOVIK_UNITY_ID
} // namespace
