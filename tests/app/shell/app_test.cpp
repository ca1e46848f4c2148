// The application object once booted: the user's preferences with their persistence, the
// language switching live (texts, window title, the router's pages), toasts and the radial
// progress overlay in the root overlay, and the root widget's connection dot.

#include "app/core/db/device_db.h"
#include "app/core/design/design_colors.h"
#include "app/core/session/app_session.h"
#include "app/l10n/current_l10n.h"
#include "app/shell/app.h"
#include "app/shell/tovik_app.h"
#include "app/widgets/pressable.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/navi/x_app.h"

using namespace tovik;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Launches the whole application and checks what it does with the user's preferences, its window
// title, the root overlay and the connection dot. A test calls launch(), which ends any earlier
// root first; savePref() plants a value between launches and savedPref() reads one through the
// running application. Window titles arrive over the host side of the messenger and collect in
// `titles`. Theme, palette and language outlive a launch, so TearDown puts them back once the
// application has ended.
class AppTest : public test::AppLaunchTest {
protected:
    void SetUp() override {
        test::AppLaunchTest::SetUp();
        // Set before any launch, so that the title sent during start-up is recorded too.
        vexo::MethodChannel(messengers.host(), QStringLiteral("tovik/window"))
            .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
                titles << vexo::toString(call.arguments).value_or(QString());
                result.success();
            });
    }
    void TearDown() override {
        test::AppLaunchTest::TearDown();
        theme().setMode(Brightness::light);
        designColors().setPalette(Palette::light());
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    }

    // Stores a device preference as an earlier run did.
    void savePref(const QString& key, const QString& value) {
        // The running application has to end before its device database is opened here. The local
        // handle closes when this function returns, ahead of the next launch.
        closeApp();
        auto deviceDb = test::runTask(db::DeviceDb::openAt(dataRoot(), keyring));
        deviceDb->setLocalPref(key, value);
    }
    std::optional<QString> savedPref(const QString& key) {
        // Needs a launched application, as it reads through that application's own database.
        return app().deviceDb().getLocalPref(key);
    }

    QStringList titles;
};

TEST_F(AppTest, MessageTextSizeTakesOnlyAllowedSavedValues) {
    const struct {
        const char* saved;
        int size;
    } cases[] = {{nullptr, 16}, {"23", 23}, {"14", 14}, {"18", 16}, {"abc", 16}, {"", 16}};
    // The case with nothing saved must stay first: the cases share one data root, and nothing here
    // deletes a stored value. 18 falls back to 16 although it lies between 14 and 23, so
    // membership of a set of sizes counts, not a range.
    for (const auto& c : cases) {
        if (c.saved) {
            savePref(QStringLiteral("ui_message_text_size"), QString::fromLatin1(c.saved));
        }
        launch();
        EXPECT_EQ(app().messageTextSize().value(), c.size) << (c.saved ? c.saved : "none");
    }
    app().setMessageTextSize(19);
    EXPECT_EQ(savedPref(QStringLiteral("ui_message_text_size")), QStringLiteral("19"));
    launch();
    EXPECT_EQ(app().messageTextSize().value(), 19);
}

TEST_F(AppTest, TheLocaleFollowsTheSavedLanguageThenTheSystem) {
    // A saved language that is not supported is passed over: `fr` on a Chinese system gives
    // `zh_Hans_CN`. When the system's language is not supported either, the result is `en`.
    const struct {
        const char* saved;
        QLocale system;
        const char* locale;
    } cases[] = {
        {"zh", QLocale(QLocale::English, QLocale::UnitedStates), "zh"},
        {nullptr, QLocale(QLocale::Chinese, QLocale::China), "zh_Hans_CN"},
        {"fr", QLocale(QLocale::Chinese, QLocale::China), "zh_Hans_CN"},
        {nullptr, QLocale(QLocale::French, QLocale::France), "en"},
    };
    for (const auto& c : cases) {
        closeApp();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            // Removes what the previous case saved. The `-wal` and `-shm` files go too, because
            // SQLite could otherwise combine an old log with the new database.
            QFile::remove(dataRoot() + QStringLiteral("/device.db") + QString::fromLatin1(suffix));
        }
        if (c.saved) {
            savePref(QStringLiteral("ui_locale"), QString::fromLatin1(c.saved));
        }
        // Must be set before launch(), which copies it into the application's environment.
        platformLocale = c.system;
        launch();
        EXPECT_EQ(app().language().locale().name(), QString::fromLatin1(c.locale))
            << (c.saved ? c.saved : "none") << " on " << c.system.name().toStdString();
        EXPECT_EQ(l10n().isChinese(), QByteArray(c.locale).startsWith("zh"));
    }
}

TEST_F(AppTest, SwitchingTheLanguageChangesTextsTitleAndPagesAtOnce) {
    launch();
    // The title travels through the messenger and arrives later, so it is waited for, unlike the
    // changes checked directly after setLocale() below.
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 1; }));
    EXPECT_EQ(titles, QStringList{QStringLiteral("Velmo")});
    auto& root = *static_cast<TovikApp*>(_root->current());
    // Taken as a baseline, since start-up may have rebuilt the root already; only an increase
    // matters.
    const int rebuilds = root.rebuilds();

    app().setLocale(UiLocale{QStringLiteral("zh")});
    EXPECT_TRUE(l10n().isChinese());
    EXPECT_EQ(savedPref(QStringLiteral("ui_locale")), QStringLiteral("zh"));
    EXPECT_EQ(root.windowTitle().title(), QStringLiteral("Orvane"));
    EXPECT_EQ(root.root().locale().language(), QLocale::Chinese);
    EXPECT_GT(root.rebuilds(), rebuilds);
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 2; }));
    EXPECT_EQ(titles.last(), QStringLiteral("Orvane"));

    // The same language again sends nothing.
    app().setLocale(UiLocale{QStringLiteral("zh")});
    // Gives a title sent by mistake the time to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(titles.size(), 2);
}

TEST_F(AppTest, TheAppearanceIsSavedAndRestoredAtTheNextLaunch) {
    launch();
    EXPECT_EQ(theme().mode(), Brightness::light);
    app().setAppearance(Brightness::dark);
    EXPECT_EQ(theme().mode(), Brightness::dark);
    EXPECT_EQ(savedPref(QStringLiteral("ui_appearance")), QStringLiteral("dark"));
    app().setAppearance(Brightness::light);
    EXPECT_EQ(savedPref(QStringLiteral("ui_appearance")), QStringLiteral("light"));

    savePref(QStringLiteral("ui_appearance"), QStringLiteral("dark"));
    // The theme survives the end of the application, so it is set to light here; dark after the
    // launch can then only come from the saved value.
    theme().setMode(Brightness::light);
    launch();
    EXPECT_EQ(theme().mode(), Brightness::dark);
}

TEST_F(AppTest, ToastsAndTheRadialProgressGoIntoTheRootOverlay) {
    launch();
    QWidget& overlay = *app().overlayKey().overlay;
    app().toast().show(QStringLiteral("Saved"));
    ASSERT_NE(app().toast().current(), nullptr);
    EXPECT_TRUE(overlay.isAncestorOf(app().toast().current()));

    vexo::ValueEmitter<double> progress(0.25);
    int cancels = 0;
    auto remove = app().showRadialProgress(
        QStringLiteral("Compressing folder…"), [&] { ++cancels; }, progress);
    auto* cover = overlay.findChild<QWidget*>(QStringLiteral("RadialProgress"));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->geometry(), overlay.rect());
    auto* ring = cover->findChild<Pressable*>();
    ASSERT_NE(ring, nullptr);
    // The ring itself is the cancel button.
    ring->activate();
    EXPECT_EQ(cancels, 1);
    // Nothing is checked after this; it runs an update while the cover is still in place.
    progress.setValue(0.75);

    remove();
    remove(); // a second call does nothing
    // Widgets given to deleteLater() stay in the tree until this event is delivered, and
    // findChild() would still see them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(overlay.findChild<QWidget*>(QStringLiteral("RadialProgress")), nullptr);
}

TEST_F(AppTest, TheConnectionDotSitsAtTheTopCentreOverEverything) {
    launch();
    auto& root = *static_cast<TovikApp*>(_root->current());
    const QRect dot = root.dot().geometry();
    EXPECT_EQ(dot.top(), 3);
    EXPECT_EQ(dot.size(), QSize(4, 4));
    // QRect::center() rounds down. In a root 420 wide, a dot of 4 covers x 208 to 211, so its
    // centre is 419 / 2 = 209, which is 420 / 2 - 1.
    EXPECT_EQ(dot.center().x(), root.width() / 2 - 1);
    EXPECT_EQ(root.dot().dotState(), DotState::disconnected) << "nobody signed in, no link";
    // Qt paints sibling widgets in the order of the child list, so the last child lies on top.
    EXPECT_EQ(root.children().last(), &root.dot());
}

} // namespace TOVIK_UNITY_ID
} // namespace
