// The settings screens through their real widgets, against a fake account and look: the panel's
// rows and live language, the device list and its question, the appearance choices, the
// do-not-disturb switch and the about page.

#include "app/l10n/current_l10n.h"
#include "app/pages/settings/appearance_page.h"
#include "app/pages/settings/device_management_page.h"
#include "app/pages/settings/edit_profile_page.h"
#include "app/pages/settings/language_screen.h"
#include "app/pages/settings/notification_settings_page.h"
#include "app/pages/settings/settings_panel.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/editable_avatar.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/rpc_error_panel.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/stepped_slider.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "tests/app/pages/settings/fake_settings_account.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// The look of the application as far as the language goes: switching it switches the
// interface's language for real.
class LanguageSwitchingLook final : public DeviceLook {
public:
    // The language itself is the notifier, so a page that listens to the look hears of the switch.
    vexo::Emitter& changes() override { return currentLanguage(); }
    Brightness brightness() const override { return Brightness::light; }
    void setBrightness(Brightness) override {}
    int messageTextSize() const override { return 16; }
    void setMessageTextSize(int) override {}
    QString languageCode() const override { return currentLanguage().locale().language; }
    void setLanguage(const QString& code) override {
        // Changes the language of the whole process, not just of this look, so it has to be set
        // back after the test.
        currentLanguage().setLocale(UiLocale{code, {}, {}});
    }
};

bool marked(const Pressable& control) {
    return control.states().testFlag(PressableState::selected);
}

// Every text the widget shows now: labels, row actions and page titles.
QStringList shownTexts(const QWidget& root) {
    // Visibility is taken relative to `root`, so hidden rows are left out whatever the state of
    // the window around it. The texts are grouped by the kind of widget and may repeat, so callers
    // ask what the list contains and not where.
    QStringList texts;
    for (const TextLabel* label : root.findChildren<TextLabel*>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    for (const SettingsActionRow* row : root.findChildren<SettingsActionRow*>()) {
        if (row->isVisibleTo(&root)) {
            texts << row->label();
        }
    }
    for (const PageHeader* header : root.findChildren<PageHeader*>()) {
        if (header->isVisibleTo(&root)) {
            texts << header->title();
        }
    }
    return texts;
}

class SettingsPagesTest : public ::testing::Test {
protected:
    // The widgets go first, so they do not reword themselves for nothing. The language is global,
    // and a test that ended in Chinese would pass it on to the next one, which expects English.
    void TearDown() override {
        host.reset();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en"), {}, {}});
    }

    // `account` is read each time the function is called, so a test may replace the fixture's
    // account between pages. The look is fixed when the context is made.
    SettingsContext context(std::shared_ptr<DeviceLook> withLook = nullptr) {
        return SettingsContext{
            .account = [this] { return account; },
            .look = withLook ? withLook : look,
            .push =
                [this](vexo::ScreenPtr screen) {
                    // The screen is only kept, not shown: a test that needs its widgets builds
                    // them itself. The caller gets the state of the result and can wait for the
                    // screen's answer.
                    pushed.push_back(screen);
                    return screen->resultState();
                },
            .toast = [this](const QString& text) { toasts << text; },
            .confirmLogout = [this] { account->calls << "confirmLogout"; },
            .openChangePassword = [this] { account->calls << "changePassword"; },
            .reconnect = [this]() -> QCoro::Task<void> {
                // Logged among the account's calls, so its order relative to the loads can be
                // compared.
                account->calls << "reconnect";
                co_return;
            },
        };
    }

    // Puts the screen into a new window and returns its content. The former window is destroyed
    // along with what it showed, so one page at a time lives here, and the content has to be
    // placed by hand as the host has no layout.
    QWidget& show(vexo::Screen& screen, QSize size = {420, 820}) {
        host = std::make_unique<QWidget>();
        host->resize(size);
        QWidget* content = screen.buildPresenter(host.get());
        content->setGeometry(QRect(QPoint(), size));
        showActive(*host);
        QApplication::processEvents();
        return *content;
    }

    std::shared_ptr<FakeSettingsAccount> account = std::make_shared<FakeSettingsAccount>();
    std::shared_ptr<FakeDeviceLook> look = std::make_shared<FakeDeviceLook>();
    std::vector<vexo::ScreenPtr> pushed;
    QStringList toasts;
    std::unique_ptr<QWidget> host;
};

TEST_F(SettingsPagesTest, ThePanelSwitchesEveryTextWhenTheLanguageChanges) {
    account->signedIn = settingsUser(7, "Alice", "", "alice");
    // Zero folders is a known number and is shown as "0".
    account->folders = 0;
    // The plain fake look would just note the new language; this one really switches it.
    SettingsPage page(context(std::make_shared<LanguageSwitchingLook>()));
    QWidget& panel = show(page);
    const QStringList english = shownTexts(panel);
    for (const char* text : {"Settings", "ID: 7", "@alice", "Notifications", "Device Management",
                             "Account & Security", "Appearance", "Light", "Chat Folders", "0",
                             "Language", "English", "About Velmo", "Logout"}) {
        EXPECT_TRUE(english.contains(QString::fromUtf8(text))) << text;
    }

    click(page.panel()->languageRow());
    ASSERT_EQ(pushed.size(), 1U);
    auto* dialog = dynamic_cast<LanguageScreen*>(pushed.back().get());
    ASSERT_NE(dialog, nullptr);
    // The dialog gets a window of its own. Calling show() again would destroy the panel, whose
    // texts are compared below.
    auto dialogHost = std::make_unique<QWidget>();
    dialogHost->resize(420, 820);
    dialog->buildPresenter(dialogHost.get())->setGeometry(0, 0, 420, 820);
    showActive(*dialogHost);
    QApplication::processEvents();
    ASSERT_NE(dialog->option(QStringLiteral("en")), nullptr);
    EXPECT_TRUE(marked(*dialog->option(QStringLiteral("en"))));
    // The choice takes effect at once and closes the dialog; there is no confirm step.
    click(*dialog->option(QStringLiteral("zh")));
    EXPECT_TRUE(dialog->popped());
    // Gives the panel a turn to take on the new texts before they are read.
    QApplication::processEvents();

    const QStringList chinese = shownTexts(panel);
    for (const char* text : {"设置", "ID: 7", "@alice", "通知", "设备管理", "账号与安全", "外观",
                             "浅色", "聊天文件夹", "语言", "中文", "关于Orvane", "退出登录"}) {
        EXPECT_TRUE(chinese.contains(QString::fromUtf8(text))) << text;
    }
    // Goes through everything shown before, so a text that nobody listed above is caught as well.
    // The exceptions are the same in both languages: the nickname, the ID, the user name and the
    // folder count.
    for (const QString& text : english) {
        if (text != QStringLiteral("Alice") && !text.startsWith(QLatin1String("ID")) &&
            !text.startsWith(QLatin1Char('@')) && text != QStringLiteral("0")) {
            EXPECT_FALSE(chinese.contains(text)) << text.toStdString() << " stayed English";
        }
    }
}

TEST_F(SettingsPagesTest, RowsOpenTheirScreensOnceAndLogoutAsks) {
    account->signedIn = settingsUser(7, "Alice", "");
    std::vector<vexo::ScreenPtr> opened;
    // The rows' screens go to this callback and not to the context's push, so they are collected
    // in `opened`.
    SettingsPanel panel(context(), [&](vexo::ScreenPtr screen) { opened.push_back(screen); });
    panel.resize(1200, 800); // wide: the shown screen's row is marked
    showActive(panel);
    QApplication::processEvents();
    click(*panel.row(SettingsDetail::devices));
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_NE(dynamic_cast<DeviceManagementPage*>(opened.back().get()), nullptr);
    // The panel does not mark a row on its own click; it has to be told which screen is on show.
    // That is also what lets it ignore the second click on the same row.
    panel.setShownDetail(opened.back().get());
    EXPECT_TRUE(marked(*panel.row(SettingsDetail::devices)));
    click(*panel.row(SettingsDetail::devices));
    EXPECT_EQ(opened.size(), 1U) << "the screen shown already";
    click(panel.profileHeader());
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_NE(dynamic_cast<EditProfilePage*>(opened.back().get()), nullptr);
    // The profile has taken the place of the device list, so the mark must leave that row.
    panel.setShownDetail(opened.back().get());
    EXPECT_FALSE(marked(*panel.row(SettingsDetail::devices)));

    // The panel asks for the confirmation and does not sign out by itself.
    click(panel.logoutRow());
    EXPECT_EQ(account->calls, QStringList{"confirmLogout"});

    // Changed from outside the panel, which must follow the look's notification and reword its
    // Appearance row.
    look->setBrightness(Brightness::dark);
    QApplication::processEvents();
    EXPECT_TRUE(shownTexts(panel).contains(QStringLiteral("Dark")));
}

TEST_F(SettingsPagesTest, TheDeviceListShowsEachDeviceAndEndsOneAfterTheQuestion) {
    // Settled before the page exists, so one flush is enough to fill the list. The second session
    // has an empty description and becomes "Unknown"; the third checks that markup in a name stays
    // plain text.
    account->sessionsReply.complete(
        std::vector{deviceSession("s1", "MacBookPro18,3", "macOS 14.5", "2.0.2"),
                    deviceSession("s2", "", "", ""), deviceSession("s3", "<b>x</b>", "", "2.0.2")});
    DeviceManagementPage page(context());
    show(page);
    FakeSettingsAccount::flush();
    DeviceManagementView& view = *page.view();
    // A copy of the row pointers, good until a row is removed; after that the rows have to be
    // asked for again.
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0]->title(), QStringLiteral("MacBookPro18,3"));
    EXPECT_EQ(rows[0]->subtitle(), QStringLiteral("macOS 14.5 • v2.0.2"));
    EXPECT_EQ(rows[0]->icon(), DesignIcons::deviceMac);
    EXPECT_EQ(rows[1]->title(), QStringLiteral("Unknown"));
    EXPECT_EQ(rows[1]->icon(), DesignIcons::devices);
    EXPECT_EQ(rows[2]->title(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(rows[0]->logoutButton().tooltipText(), QStringLiteral("Logout"));
    // The existing rows change their texts in place, without a reload or a turn of the event loop.
    // English comes back before the question is compared.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh"), {}, {}});
    EXPECT_EQ(rows[1]->title(), QStringLiteral("未知"));
    EXPECT_EQ(rows[0]->logoutButton().tooltipText(), QStringLiteral("退出登录"));
    currentLanguage().setLocale(UiLocale{QStringLiteral("en"), {}, {}});

    click(rows[0]->logoutButton());
    // The model now waits for the dialog's result, and nothing has been sent to the account yet.
    FakeSettingsAccount::flush();
    ASSERT_EQ(pushed.size(), 1U);
    auto* question = dynamic_cast<TovikDialog*>(pushed.back().get());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Log out \"MacBookPro18,3\"?"));
    EXPECT_TRUE(question->options().danger);
    auto dialogHost = std::make_unique<QWidget>();
    // The buttons exist once the content is built; the window need not be shown for reading their
    // labels.
    question->buildPresenter(dialogHost.get());
    EXPECT_EQ(question->confirmButton()->label(), QStringLiteral("Confirm"));
    EXPECT_EQ(question->cancelButton()->label(), QStringLiteral("Cancel"));
    // Settled before the confirmation, so the single flush after it carries the removal through to
    // the end.
    account->terminateReply.complete();
    question->confirm();
    FakeSettingsAccount::flush();
    EXPECT_EQ(account->calls.last(), QStringLiteral("terminateSession s1"));
    // The first row is gone and "Unknown" has moved up from index 1 to 0.
    ASSERT_EQ(view.rows().size(), 2U);
    EXPECT_EQ(view.rows()[0]->title(), QStringLiteral("Unknown"));
}

TEST_F(SettingsPagesTest, TheDeviceListShowsNoResultsWhenNothingIsLeft) {
    proto::ListSessionsRespSession bare;
    bare.setSessionId(QStringLiteral("bare"));
    // The one session has no description and is filtered out, so a list that is not empty still
    // ends in the empty state.
    account->sessionsReply.complete(std::vector{bare});
    DeviceManagementPage page(context());
    show(page);
    FakeSettingsAccount::flush();
    ASSERT_NE(page.view()->emptyState(), nullptr);
    EXPECT_EQ(page.view()->emptyState()->settings().title, QStringLiteral("No Results"));
}

// A page that loads from the server and failed with a time-out: Retry reconnects before it
// loads again, on the device list and the notification settings alike.
TEST_F(SettingsPagesTest, RetryAfterATimeOutReconnectsBeforeTheNextLoad) {
    struct Case {
        const char* page;
        std::function<vexo::ScreenPtr(const SettingsContext&)> make;
        std::function<AsyncBody&(vexo::Screen&)> body;
        std::function<void(std::exception_ptr)> fail;
        QString load;
    };
    const auto timeout = std::make_exception_ptr(RpcTimeoutException(0, std::chrono::seconds(15)));
    const std::vector<Case> cases{
        {"devices",
         [](const SettingsContext& c) { return std::make_shared<DeviceManagementPage>(c); },
         [](vexo::Screen& page) -> AsyncBody& {
             // The cast holds because the same case's `make` built the page.
             return static_cast<DeviceManagementPage&>(page).view()->body();
         },
         [this](std::exception_ptr error) { account->sessionsReply.fail(error); },
         QStringLiteral("listSessions")},
        {"notifications",
         [](const SettingsContext& c) { return std::make_shared<NotificationSettingsPage>(c); },
         [](vexo::Screen& page) -> AsyncBody& {
             return static_cast<NotificationSettingsPage&>(page).view()->body();
         },
         [this](std::exception_ptr error) { account->preferenceReply.fail(error); },
         QStringLiteral("preference notifications:dnd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // The lambdas above and the context both read `account` when they are called, so they use
        // this new one. Its call list starts empty for each case.
        account = std::make_shared<FakeSettingsAccount>();
        // The promise stays failed, so the second load fails as well. That does not matter here,
        // as just the order of the calls is compared.
        c.fail(timeout);
        const vexo::ScreenPtr page = c.make(context());
        show(*page);
        FakeSettingsAccount::flush();
        RpcErrorPanel* panel = c.body(*page).errorPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->emptyState().button(), nullptr);
        click(*panel->emptyState().button());
        FakeSettingsAccount::flush();
        EXPECT_EQ(account->calls, (QStringList{c.load, "reconnect", c.load}));
        // Removes the view before its page, which ends with this round of the loop.
        host.reset();
    }
}

TEST_F(SettingsPagesTest, AppearanceRowsAndTheSliderWriteTheLook) {
    AppearancePage page(context());
    show(page);
    AppearanceView& view = *page.view();
    EXPECT_TRUE(view.lightRow().checkCircle()->ticked());
    // One click moves the tick: the two rows exclude each other.
    click(view.darkRow());
    EXPECT_EQ(look->writes, QStringList{"dark"});
    EXPECT_TRUE(view.darkRow().checkCircle()->ticked());
    EXPECT_FALSE(view.lightRow().checkCircle()->ticked());

    view.slider().setFocus(Qt::TabFocusReason);
    // The stops are not evenly spaced: from 16 the first step goes to 17 and the second to 19.
    // Each step is written at once.
    key(view.slider(), Qt::Key_Right);
    key(view.slider(), Qt::Key_Right);
    EXPECT_EQ(look->writes, (QStringList{"dark", "17", "19"}));
    EXPECT_EQ(view.preview().textSize(), 19);
    EXPECT_EQ(view.slider().currentLabel(), QStringLiteral("19"));
}

TEST_F(SettingsPagesTest, TheDoNotDisturbSwitchSavesThePreference) {
    // The preference is stored as text; "false" means the switch starts off.
    account->preferenceReply.complete(QStringLiteral("false"));
    NotificationSettingsPage page(context());
    show(page);
    FakeSettingsAccount::flush();
    NotificationSettingsView& view = *page.view();
    ASSERT_NE(view.doNotDisturbRow().switchControl(), nullptr);
    EXPECT_FALSE(view.doNotDisturbRow().switchControl()->value());
    // The list gets a copy that shares its state with `refused`, so failing this one later answers
    // the save that is under way.
    vexo::Promise<void> refused;
    account->setPreferenceReplies = {refused};
    click(view.doNotDisturbRow());
    FakeSettingsAccount::flush();
    // The switch turns on before the server has agreed. The refusal below has to turn it back, or
    // it would show a setting that was not saved.
    EXPECT_TRUE(view.doNotDisturbRow().switchControl()->value());
    EXPECT_EQ(account->calls.last(), QStringLiteral("setPreference notifications:dnd=true"));
    refused.fail(FakeSettingsAccount::refusal(500));
    FakeSettingsAccount::flush();
    EXPECT_FALSE(view.doNotDisturbRow().switchControl()->value());
    EXPECT_EQ(toasts, QStringList{"Couldn't save, please try again"});
}

TEST_F(SettingsPagesTest, TheProfileEditorStartsFromTheAccountAndSaves) {
    account->signedIn = settingsUser(7, "Alice", "Tea first.");
    // Settled beforehand, so the save and the closing of the editor fit into one flush.
    account->nicknameReply.complete();
    EditProfilePage page(context());
    show(page);
    EditProfileView& view = *page.view();
    EXPECT_EQ(view.nickname().text(), QStringLiteral("Alice"));
    EXPECT_EQ(view.signature().text(), QStringLiteral("Tea first."));
    view.nickname().input().setFocus();
    // Selecting all makes the typed letter replace "Alice". What is left is "A", one character
    // where two are the least, so the save stops at the error line.
    view.nickname().input().selectAll();
    QTest::keyClicks(&view.nickname().input(), QStringLiteral("A"));
    click(view.saveButton());
    FakeSettingsAccount::flush();
    EXPECT_TRUE(view.errorLine().isVisibleTo(&view));
    EXPECT_EQ(view.errorLine().text(), QStringLiteral("Nickname must be 2-20 characters"));
    // Typed behind the "A", which gives "Alix".
    QTest::keyClicks(&view.nickname().input(), QStringLiteral("lix"));
    click(view.saveButton());
    FakeSettingsAccount::flush();
    // One request in all: the short name was not sent, and the signature is the same as before, so
    // it is not saved again.
    EXPECT_EQ(account->calls, QStringList{"updateNickname Alix"});
    EXPECT_TRUE(page.popped());
}

// A tap on the avatar picks a picture that shows at once under a veil while it is saved; a
// second tap meanwhile does nothing. A refused save brings the former avatar back and says so in
// a toast, in the language of the moment; a saved one stays on show. While the nickname is being
// saved the avatar takes no tap.
TEST_F(SettingsPagesTest, TheAvatarTapsToChangeAndShowsTheNewPictureWhileItIsSaved) {
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("me.png"));
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    // Read from the saved file, as the size of a PNG depends on its encoder. The fake hands over
    // the file's bytes unchanged, so the upload must log this number.
    const qint64 bytes = QFileInfo(picture).size();
    // Null unless the avatar shows an image held by an InlineImageProvider. The account has no
    // picture here, so this tells the picked one from the initial state.
    const auto picked = [](EditProfileView& view) {
        return dynamic_cast<const InlineImageProvider*>(view.avatar().settings().image.get());
    };
    const struct {
        const char* name;
        const char* language;
        bool refused;
        const char* toast;
    } cases[] = {
        {"refused", "en", true, "Couldn't save, please try again"},
        {"refused in Chinese", "zh", true, "保存失败，请重试"},
        {"saved", "en", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        currentLanguage().setLocale(UiLocale{QString::fromUtf8(c.language), {}, {}});
        account->signedIn = settingsUser(7, "Alice", "");
        account->calls.clear();
        account->pickReply = {};
        // The pick is answered at once but the upload is left open, which holds the page in its
        // saving state for the checks that follow.
        account->avatarReply = {};
        account->pickReply.complete(picture);
        toasts.clear();
        EditProfilePage page(context());
        show(page);
        EditProfileView& view = *page.view();
        EditableAvatar& avatar = view.editableAvatar();
        EXPECT_FALSE(avatar.busy());
        EXPECT_EQ(picked(view), nullptr);

        click(avatar);
        FakeSettingsAccount::flush();
        // Both calls come from one tap: the upload starts by itself after the choice.
        EXPECT_EQ(
            account->calls,
            (QStringList{"chooseAvatar", QStringLiteral("updateAvatar %1 bytes").arg(bytes)}));
        EXPECT_TRUE(avatar.busy()) << "the veil and the spinner show while it is saved";
        ASSERT_NE(picked(view), nullptr) << "the new picture shows at once";
        // Showing the picture may take more turns than a flush gives, so this waits for it.
        EXPECT_TRUE(test::waitUntil([&] { return view.avatar().showsPicture(); }));
        click(avatar);
        FakeSettingsAccount::flush();
        EXPECT_EQ(account->calls.size(), 2) << "one change at a time";

        if (c.refused) {
            account->avatarReply.fail(FakeSettingsAccount::refusal(500));
        } else {
            account->avatarReply.complete();
        }
        FakeSettingsAccount::flush();
        EXPECT_FALSE(avatar.busy());
        // The fake account does not change its user, so after a success it is the editor itself
        // that keeps the picture, and after a refusal the editor that takes it away.
        EXPECT_EQ(picked(view) != nullptr, !c.refused);
        EXPECT_EQ(toasts, c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList{});
        EXPECT_FALSE(view.errorLine().isVisibleTo(&view)) << "the fields have nothing to say";
        EXPECT_FALSE(page.popped()) << "the editor stays open";
    }

    // While the nickname is being saved the avatar takes no tap.
    currentLanguage().setLocale(UiLocale{QStringLiteral("en"), {}, {}});
    account->calls.clear();
    // Left unsettled, so the nickname is still being saved when the avatar is tapped.
    account->nicknameReply = {};
    EditProfilePage page(context());
    show(page);
    EditProfileView& view = *page.view();
    view.nickname().setText(QStringLiteral("Alix"));
    click(view.saveButton());
    FakeSettingsAccount::flush();
    click(view.editableAvatar());
    FakeSettingsAccount::flush();
    // A tap that got through would have added "chooseAvatar".
    EXPECT_EQ(account->calls, QStringList{"updateNickname Alix"});
    // Ends the waiting save while the page and its view still exist.
    account->nicknameReply.complete();
    FakeSettingsAccount::flush();
}

TEST_F(SettingsPagesTest, TheAboutPageShowsTheVersionInBothLanguages) {
    AboutPage page;
    QWidget& about = show(page);
    EXPECT_TRUE(shownTexts(about).contains(QStringLiteral("v2.0.2 (44)")));
    EXPECT_TRUE(shownTexts(about).contains(QStringLiteral("About Velmo")));
    // The open page rewords itself at once: the title and the application's name change, the
    // version line stays.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh"), {}, {}});
    EXPECT_TRUE(shownTexts(about).contains(QStringLiteral("v2.0.2 (44)")));
    EXPECT_TRUE(shownTexts(about).contains(QStringLiteral("关于Orvane")));
    EXPECT_TRUE(shownTexts(about).contains(QStringLiteral("Orvane")));
}

} // namespace TOVIK_UNITY_ID
} // namespace
