// The media screens of the running program as a screen reader gets them over AT-SPI, and as a
// user with only the keyboard meets them: the gallery's bars and its video's controls, the
// picker sheet and its albums, the camera screen and the crop and draw tools. Each screen's
// controls are read by role, name and state in English and in Chinese (the names are the
// catalogue's), Tab reaches each of them, the reader presses one where a state must follow, and
// Escape closes the screen. It runs on the X display, session bus and accessibility bus that
// tests/a11y/run-atspi-test starts, and says why it is skipped anywhere else.

#include "app/l10n/current_l10n.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "native/vexo/camera_effects/camera_effects_plugin.h"
#include "tests/app/shell/atspi_reader.h"
#include "tests/app/shell/camera_launch_fixture.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "tests/app/shell/photo_chat_seed.h"
#include "tests/app/shell/shown_gallery.h"
#include "tests/support/in_process_video_host.h"
#include "tests/support/widget_lookup.h"
#include "vexo/src/media/camera/camera_controls.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/draw_controls.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/picker/albums_view.h"
#include "vexo/src/media/picker/media_picker_page.h"
#include "vexo/src/media/touch.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::ReaderExpects;
using test::waitUntil;
using Member = QString (AppLocalizations::*)() const;

// One control of a screen as the reader must find it: its role, its name in the catalogue (in
// the language being read) and what else is asked of it; `tab` when Tab must stop at it.
struct Control {
    // Handed to ReaderExpects whole. The tables pass one of the reader's role sets here, such as
    // test::kReaderButton, rather than a single role name.
    QStringList roles;
    // A pointer to the catalogue's method, not its text: it is called on l10n() at the moment of
    // reading, so one table serves English and, after speak("zh"), Chinese. A stored string would
    // stay in the language the table was built in.
    Member name;
    // Read by expectTabReaches() and ignored by readControls(). A row that needs a state has to
    // spell out `true` here first, because the table rows are filled by position.
    bool tab = true;
    // A state the reader must find on the node, such as "checked". Null asks nothing about it.
    const char* with = nullptr;
    // The opposite of `with`: a state the node must not have. A row with both null passes in
    // either state, as the colour rows of the draw tool do.
    const char* without = nullptr;
};

// The steps shared by the media screens' tests. A test launches the program, opens its screen,
// waits on the screen's model or widgets, reads the controls in English, walks them with Tab,
// switches to Chinese, reads again and presses Escape. The overrides feed the camera fixture its
// library, plugins and seed before that. An action attached to a read node changes the program, so
// the order of the reads matters.
class MediaAtSpiTest : public test::CameraLaunchFixture {
protected:
    // GTEST_SKIP returns from here before the base fixture has started anything, yet GoogleTest
    // still calls TearDown() for a skipped test; `_started` tells it whether there is something to
    // take down.
    void SetUp() override {
        if (!test::readerAvailable()) {
            GTEST_SKIP() << test::kReaderSkip;
        }
        // Set before the base call, so a base SetUp() that fails half way is still followed by the
        // base TearDown().
        _started = true;
        CameraLaunchFixture::SetUp();
    }

    void TearDown() override {
        // The tests end in Chinese, and the language is not part of the fixture, so it would carry
        // over to the next test in the process. That test compares English literals such as
        // "PHOTO" and "Send, 1 selected".
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        if (_started) {
            CameraLaunchFixture::TearDown();
        }
    }

    // The camera fixture's photos and a Trip folder of one more, so that the picker has albums.
    void writeLibrary() override {
        // The base writes its own photos first, and the folder is added beside them under the same
        // pictures root. Whatever is added here must also be counted in listedItems().
        CameraLaunchFixture::writeLibrary();
        const QString trip = roots.pictures + QStringLiteral("/Trip");
        ASSERT_TRUE(QDir().mkpath(trip));
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        ASSERT_TRUE(orvane::test::writeBytes(trip + QStringLiteral("/beach.jpg"),
                                             orvane::test::jpegWithOrientation(picture, 1)));
    }
    // The one extra item is Trip/beach.jpg from writeLibrary(). The two must change together: a
    // second picture there makes this + 2.
    std::size_t listedItems() const override { return CameraLaunchFixture::listedItems() + 1; }

    // The camera's background effects answer as in the program, so its screen offers them.
    void registerMorePlugins(orvane::PluginRegistrar& registrar) override {
        CameraLaunchFixture::registerMorePlugins(registrar);
        // The fixture keeps its own reference to the plugin, so it lives at least as long as the
        // fixture does and not just through registration.
        effectsPlugin = std::make_shared<orvane::CameraEffectsPlugin>(cameraEffects());
        effectsPlugin->registerWith(registrar);
    }

    gwsim::GatewaySim::Options simOptions() override {
        auto options = CameraLaunchFixture::simOptions();
        // The seed comes either from a file or from JSON text. The one not used is cleared, so
        // that a value left by the base options cannot compete with the one set here;
        // GalleryVideoAtSpiTest does the reverse.
        options.seedFile.clear();
        options.seedJson = QByteArray(test::kPhotoChatSeed);
        return options;
    }

    // The program on a wide window that the display has made the active one, as a user's is:
    // the camera runs only while the program is in front.
    void launch() {
        launchAliceBesideBob({1200, 800});
        _root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(_root.get())) << "the window becomes active";
    }

    // The event pass after the change lets widgets handle what the new language has posted before
    // the next read. Text taken from l10n() before this call keeps the old language, so expected
    // names must be fetched again afterwards.
    static void speak(const char* language) {
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(language)});
        QCoreApplication::processEvents();
    }

    // The table read in the current language, with the nodes a test adds.
    static void readControls(const std::vector<Control>& controls, const std::string& what,
                             std::vector<ReaderExpects> more = {}) {
        // Fetched on each call, so a read that follows speak() takes its names from the new
        // language.
        const AppLocalizations& texts = l10n();
        std::vector<ReaderExpects> expected;
        for (const Control& control : controls) {
            // Calls the row's catalogue method on the current texts; for &AppLocalizations::back
            // this is texts.back().
            ReaderExpects node(control.roles, (texts.*control.name)());
            if (control.with) {
                // The modifiers work on a moved node and hand back the result, so it is assigned
                // to `node` again before the next one is applied.
                node = std::move(node).with(control.with);
            }
            if (control.without) {
                node = std::move(node).without(control.without);
            }
            expected.push_back(std::move(node));
        }
        // The extra nodes come after the table's rows. They may carry doing(), in which case this
        // call does more than read: the reader also acts on the program, and the caller has to
        // wait for the effect before it reads again.
        for (ReaderExpects& node : more) {
            expected.push_back(std::move(node));
        }
        // The language code goes into the description, so that a failure tells the English pass
        // from the Chinese one.
        test::readTree(expected, what + " in " + texts.languageCode().toStdString());
    }

    // The names of what the keyboard focus lands on, Tab after Tab, from where it is now.
    QStringList tabThrough(int presses) {
        // Collects names in the order of the presses. Names may repeat once the focus comes round
        // again, and a press that leaves no focused widget, or one without an accessible node,
        // adds nothing, so the list can be shorter than `presses`. The names come from Qt's
        // accessibility objects inside this process, not over AT-SPI.
        QStringList reached;
        for (int i = 0; i < presses; ++i) {
            // Looked up again for each press, since the previous Tab has moved it. With nothing
            // focused the key goes to the main window, which gives the walk a place to begin.
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : _root.get(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            if (QWidget* now = QApplication::focusWidget()) {
                if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(now)) {
                    reached << node->text(QAccessible::Name);
                }
            }
        }
        return reached;
    }

    // Every control of the table marked for Tab is reached within `presses` Tabs.
    void expectTabReaches(const std::vector<Control>& controls, int presses,
                          const QStringList& more = {}) {
        // The whole walk is done before anything is compared, so the order of the stops is not
        // checked, only that each name turns up. `presses` is an upper bound with room for other
        // stops: the gallery allows 6 for its three buttons. The focus stays where the last Tab
        // left it, and a following pressEscape() starts from there.
        const QStringList reached = tabThrough(presses);
        const AppLocalizations& texts = l10n();
        for (const Control& control : controls) {
            if (control.tab) {
                EXPECT_TRUE(reached.contains((texts.*control.name)()))
                    << (texts.*control.name)().toStdString() << " is reached by Tab; reached: "
                    << reached.join(QStringLiteral(" | ")).toStdString();
            }
        }
        // These names are compared as given, so they must already be in the language that is
        // showing.
        for (const QString& name : more) {
            EXPECT_TRUE(reached.contains(name)) << name.toStdString() << " is reached by Tab";
        }
    }

    // The key goes to the focused widget, as it would from a real keyboard, and not straight to
    // the screen. After a Tab walk this also proves that a control holding the focus lets Escape
    // through to close the screen.
    void pressEscape() {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : _root.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    }

    // The compose page on the library's first photo, opened by a click on its tile.
    std::shared_ptr<vexo::ComposePage> composeFirstPhoto() {
        // Goes through the picker as a user does, then waits for three things together: the page
        // is the active screen, its widget exists, and the focused entry has its camera placed.
        // Opening a tool sooner could meet a page that has no picture laid out yet.
        vexo::PickerSheetView* sheet = openPickerFromChat();
        if (!sheet) {
            return nullptr;
        }
        clickAt(*sheet, sheet->tileRect(0).center());
        std::shared_ptr<vexo::ComposePage> page;
        EXPECT_TRUE(waitUntil(
            [&] {
                // Assigned anew on each poll, so the function returns null when no compose page
                // was active at the last one. The check is an EXPECT because GoogleTest's ASSERT
                // macros cannot be used in a function that returns a value; callers test the
                // result.
                page = active<vexo::ComposePage>();
                return page && _root->findChild<QWidget*>(QStringLiteral("ComposePage")) &&
                       page->model().focusedEntry().isCameraPlaced();
            },
            20s))
            << "the compose page shows the photo";
        return page;
    }

    // The compose page's command for `glyph`, clicked: the tool it opens, by its name.
    QWidget* openTool(vexo::MediaGlyph glyph, const QString& name) {
        // Each way of failing records its own message and returns null, so the caller needs no
        // more than a null check to stop the test.
        QWidget* page = _root->findChild<QWidget*>(QStringLiteral("ComposePage"));
        if (!page) {
            ADD_FAILURE() << "the compose page shows";
            return nullptr;
        }
        auto bars = test::widgetsOf<vexo::MediaCommandsBar>(*page);
        // The count is tested first because front() on an empty list is undefined. Exactly one bar
        // is required, so the command clicked below cannot belong to another bar.
        if (bars.size() != 1U || !settles(bars.front()->command(glyph))) {
            ADD_FAILURE() << "the compose page shows its commands";
            return nullptr;
        }
        clickOn(bars.front()->command(glyph));
        QWidget* tool = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                // Looks through all widgets of that name and passes over hidden ones. If several
                // are visible, the last one found is taken.
                for (QWidget* found : _root->findChildren<QWidget*>(name)) {
                    if (found->isVisible()) {
                        tool = found;
                    }
                }
                return tool != nullptr;
            },
            20s))
            << name.toStdString() << " opens";
        // A tool that opened but did not settle also comes back as null, so callers do not read a
        // screen that is still moving.
        return tool && settles(*tool) ? tool : nullptr;
    }

    std::shared_ptr<orvane::CameraEffectsPlugin> effectsPlugin;
    // True once the base SetUp() has been entered; TearDown() runs the base part on this
    // condition.
    bool _started = false;
};

// Opens the gallery from a photo in the chat and relies on its bars being hidden at first: the Tab
// walk is what brings them up, and the reading comes after it.
TEST_F(MediaAtSpiTest, TheGalleryReadsBackTitleMoreAndEditWhichTabReachesAndEscapeCloses) {
    launch();
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // `row` is declared outside the poll, so a row found once is kept while later polls
            // wait for its picture to load.
            for (auto* candidate : chat->stream()->findChildren<ChatMessageRow*>()) {
                const auto* asset = candidate->isVisible() && candidate->section()
                                        ? &candidate->section()->message().content.asset
                                        : nullptr;
                // The guards go in order: `asset` is null for a hidden row or one without a
                // section, `*asset` is empty for a message without an asset, and only after both
                // may the type be read. An empty file id also rules the row out.
                if (asset && *asset && (*asset)->type == AssetType::photo &&
                    !(*asset)->fileId.isEmpty()) {
                    row = candidate;
                }
            }
            // Once the photo itself shows, the tile keeps its place in the bubble.
            const auto* tile =
                row ? dynamic_cast<const MessageAssetView*>(row->bubble()->media()) : nullptr;
            // The cast gives null when the bubble's media is some other view, and the wait then
            // goes on. Clicking before the full picture shows could hit a tile that is still
            // changing.
            return tile && tile->showsFullPicture() && settles(*row);
        },
        20s))
        << "Bob's photo shows in the chat";
    // A click on the photo's tile, through the window, as the mouse gives it.
    const QRectF media = row->bubble()->layout().asset->translated(row->bubbleRect().topLeft());
    // The asset's rectangle is laid out within the bubble, so it was moved by the bubble's corner
    // to get row coordinates. With the bubble at (50, 10) and the asset at (4, 4) in it, `media`
    // starts at (54, 14) and the click lands at (68, 28).
    clickAt(*row, media.topLeft() + QPointF(14, 14));
    std::shared_ptr<GalleryScreen> gallery;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Having a view is not enough: the flight from the tile must have landed, or the
            // reader would meet the gallery in mid-animation. The same condition makes the
            // dereference of view() below valid.
            gallery = test::shownGallery(app());
            return gallery && gallery->view() && gallery->view()->flight().landed();
        },
        20s))
        << "the gallery opens on the photo: " << test::galleryFlightState(app());
    GalleryView& view = *gallery->view();
    // Without this the later check that the bars are visible would prove nothing about the
    // keyboard.
    ASSERT_FALSE(view.chrome().visible()) << "the gallery opens with its bars hidden";

    const std::vector<Control> controls{
        {test::kReaderButton, &AppLocalizations::back},
        {test::kReaderButton, &AppLocalizations::galleryMoreAction},
        {test::kReaderButton, &AppLocalizations::galleryEditAction},
    };
    // Tab brings the bars back and walks through their controls.
    expectTabReaches(controls, 6);
    EXPECT_TRUE(view.chrome().visible()) << "the keyboard shows the bars";
    const QString title = view.topBar().topBar()->title;
    readControls(controls, "the gallery",
                 {ReaderExpects::startingWith(test::kReaderText, title + QStringLiteral(", "))});
    speak("zh");
    readControls(controls, "the gallery");

    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return !test::shownGallery(app()); }, 10s))
        << "Escape closes the gallery";
}

// The gallery on Dave's clip in the demo world's "Project Aurora", played by the host's real
// player served in this process, silently.
class GalleryVideoAtSpiTest : public MediaAtSpiTest {
protected:
    // Swaps the photo chat for the demo world. The base has put its JSON in, so that is cleared
    // before the file is named.
    gwsim::GatewaySim::Options simOptions() override {
        auto options = MediaAtSpiTest::simOptions();
        options.seedJson.clear();
        options.seedFile =
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json");
        return options;
    }

    void registerMorePlugins(orvane::PluginRegistrar& registrar) override {
        MediaAtSpiTest::registerMorePlugins(registrar);
        // Registered after the base's plugins and held by the fixture, so the player outlives this
        // call.
        videoPlayer = test::silentVideoPlayerPlugin();
        videoPlayer->registerWith(registrar);
    }

    // The gallery, opened on the clip from its tile; none when it does not open.
    std::shared_ptr<GalleryScreen> openClip() {
        // The group is found by its title, which is possible only once the account knows it; until
        // then the lookup is empty and the poll repeats.
        std::optional<QString> dialog;
        EXPECT_TRUE(waitUntil(
            [&] {
                dialog = test::demoGroupDialog(app().session().account(),
                                               QStringLiteral("Project Aurora"));
                return dialog.has_value();
            },
            30s))
            << "Alice knows the group";
        // Each step runs only if the one before gave something: no dialog means no chat, no chat
        // means no row, and no row means no gallery. The failure is thus reported where it
        // happened and the function still returns null without a crash.
        ChatView* chat = dialog ? openFromList(*dialog) : nullptr;
        ChatMessageRow* row = nullptr;
        EXPECT_TRUE(chat && waitUntil(
                                [&] {
                                    row = test::shownAssetRow(*chat, AssetType::video);
                                    return row &&
                                           test::shownAssetTile(*row).gallerySource().has_value();
                                },
                                30s))
            << "the clip's tile shows";
        auto gallery = row ? test::openGalleryOn(app(), *row) : nullptr;
        EXPECT_NE(gallery, nullptr) << "the gallery opens on the clip";
        return gallery;
    }

    // Tab after Tab until the keyboard is on one of the page's own controls.
    bool tabOnto(GalleryVideoPage& page) {
        // Goes one Tab at a time and stops at the first focus inside the page, unlike
        // expectTabReaches(), which walks a fixed number and may end on a control outside it.
        // After 12 presses without success it gives up.
        for (int i = 0; i < 12; ++i) {
            tabThrough(1);
            if (page.isAncestorOf(QApplication::focusWidget())) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<orvane::VexoVideoPlayerPlugin> videoPlayer;
};

TEST_F(GalleryVideoAtSpiTest, TheVideoReadsPlayPauseItsPositionAndButtonsWhichTabReaches) {
    launch();
    const std::shared_ptr<GalleryScreen> gallery = openClip();
    ASSERT_NE(gallery, nullptr);
    GalleryView& view = *gallery->view();
    // A guarded pointer: it turns null if the pager deletes the page, where a plain pointer would
    // dangle.
    const QPointer<GalleryVideoPage> page = view.pager().videoAt(view.centralIndex().value());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->video().state() == PlayerState::playing; }, 30s))
        << "the clip plays";

    // Only the disc's name differs between the two states, so the table takes it as a parameter:
    // Pause while the clip plays, Play once it is paused.
    const auto table = [](Member disc) {
        return std::vector<Control>{
            {test::kReaderButton, &AppLocalizations::back},
            {test::kReaderButton, disc},
            {test::kReaderSlider, &AppLocalizations::galleryPlaybackPosition},
            {test::kReaderButton, &AppLocalizations::galleryShareAction},
            {test::kReaderButton, &AppLocalizations::galleryEditAction},
            {test::kReaderButton, &AppLocalizations::galleryPictureInPicture},
            {test::kReaderButton, &AppLocalizations::galleryPlaybackSpeed},
            {test::kReaderButton, &AppLocalizations::galleryDeleteAction},
        };
    };
    // Tab brings the controls back and, once they have come in, walks through them; while it is
    // on one of them they stay up, however long the reader takes.
    tabThrough(1);
    // Being visible does not suffice. While the row lets mouse events pass through it, it does not
    // yet count as having come in, and the walk below would start too early.
    ASSERT_TRUE(waitUntil([&] {
        const QWidget& row = page->actionRow();
        return row.isVisible() && !row.testAttribute(Qt::WA_TransparentForMouseEvents);
    })) << "the controls come in";
    expectTabReaches(table(&AppLocalizations::galleryPause), 16);
    ASSERT_TRUE(tabOnto(*page)) << "Tab reaches the video's own controls";
    // The reader pauses the clip from the disc, as its user would; the disc then offers Play.
    readControls(table(&AppLocalizations::galleryPause), "the playing video",
                 {ReaderExpects(test::kReaderButton, l10n().galleryPause()).doing("Press")});
    // The press arrives from the reader's side, so its effect has to be waited for. Reading on at
    // once could still find the disc named Pause.
    ASSERT_TRUE(waitUntil([&] { return page->video().state() == PlayerState::paused; }))
        << "the reader's press pauses the clip";
    // The reader steps the position back: within the clip, that is its start.
    readControls(
        table(&AppLocalizations::galleryPlay), "the paused video",
        {ReaderExpects(test::kReaderSlider, l10n().galleryPlaybackPosition()).doing("Decrease")});
    EXPECT_TRUE(waitUntil([&] { return page->video().position() < 100ms; }))
        << "the reader's step seeks to the start; at " << page->video().position().count() << " ms";
    speak("zh");
    readControls(table(&AppLocalizations::galleryPlay), "the paused video");

    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return !test::shownGallery(app()); }, 10s))
        << "Escape closes the gallery";
}

// Begins with nothing chosen, so the missing Send button and the unchecked photo mean something;
// the reader's own toggle then makes the selection that the second read describes.
TEST_F(MediaAtSpiTest, ThePickerReadsItsTilesBySortAndChoiceAndSendWithItsCount) {
    launch();
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);
    vexo::MediaPickerModel& model = picker->model();
    const QString title = model.title().value_or(QString());
    ASSERT_FALSE(title.isEmpty());

    const std::vector<Control> controls{
        {test::kReaderButton, &AppLocalizations::close},
        {test::kReaderButton, &AppLocalizations::mediaCameraItem},
    };
    // Nothing chosen yet: the reader ticks a photo, as its user would.
    readControls(
        controls, "the picker",
        {ReaderExpects(test::kReaderButton, title),
         ReaderExpects(test::kReaderToggle, l10n().mediaPhotoItem())
             .without("checked")
             .doing("Toggle"),
         ReaderExpects::startingWith(test::kReaderButton, QStringLiteral("Send")).missing()});
    ASSERT_TRUE(waitUntil([&] { return model.selection().size() == 1; }))
        << "the reader's press chooses the photo";
    // The same photo name is asked for twice, once checked and once not: the press must have
    // ticked one photo and left another alone.
    readControls(controls, "the picker with a photo chosen",
                 {ReaderExpects(test::kReaderToggle, l10n().mediaPhotoItem()).with("checked"),
                  ReaderExpects(test::kReaderToggle, l10n().mediaPhotoItem()).without("checked"),
                  ReaderExpects(test::kReaderToggle, QStringLiteral("1 selected")),
                  ReaderExpects(test::kReaderButton, QStringLiteral("Send, 1 selected"))});

    // Puts the start of the walk at a known place, whatever the reader's actions did to the focus.
    // The names with "1 selected" are English literals, so this walk must come before speak("zh").
    sheet->setFocus(Qt::OtherFocusReason);
    expectTabReaches(controls, 11,
                     {l10n().mediaPhotoItem(), QStringLiteral("Send, 1 selected"), title});
    speak("zh");
    readControls(controls, "the picker",
                 {ReaderExpects(test::kReaderToggle, l10n().mediaPhotoItem()).with("checked")});

    // With the focus on the sheet itself, the next step would show only that the sheet handles
    // Escape, not that it works from a control within.
    ASSERT_NE(QApplication::focusWidget(), sheet) << "the focus is on one of the sheet's controls";
    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return picker->popped(); }, 10s)) << "Escape closes the picker";
}

// The reader presses the picker's title: the albums read as their title, Back, and one choice
// per album with its count, the listed one checked; Tab reaches them, and Escape closes the
// albums before the picker.
TEST_F(MediaAtSpiTest, ThePickersAlbumsReadAsChoicesWithTheListedOneChecked) {
    launch();
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);
    vexo::MediaPickerModel& model = picker->model();
    // The title is a way into the albums only under this condition; without it the press below
    // would have nothing to open.
    ASSERT_TRUE(model.titleOpensAlbums());
    readControls(
        {}, "the picker",
        {ReaderExpects(test::kReaderButton, model.title().value_or(QString())).doing("Press")});
    vexo::AlbumsView* albums = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        albums = _root->findChild<vexo::AlbumsView*>(QStringLiteral("AlbumsView"));
        return albums && albums->isVisible();
    })) << "the reader's press opens the albums";
    ASSERT_TRUE(settles(*albums));

    QStringList rows;
    std::vector<ReaderExpects> choices;
    // Builds the expected name of each choice from the model: an album named Trip with a count of
    // 1 reads as "Trip, 1". The plain names are kept in `rows` for the Tab walk, because `choices`
    // is moved away by the read.
    for (const vexo::XAlbum& album : model.albums()) {
        rows << album.name + QStringLiteral(", ") + QString::number(album.count);
        ReaderExpects choice(test::kReaderRadio, rows.back());
        choices.push_back(album.name == QStringLiteral("Recents")
                              ? std::move(choice).with("checked")
                              : std::move(choice).without("checked"));
    }
    // Fixed by the test's library. A further folder in writeLibrary() may need this number
    // changed.
    ASSERT_EQ(rows.size(), 2);
    const std::vector<Control> controls{{test::kReaderButton, &AppLocalizations::back}};
    choices.push_back(ReaderExpects(test::kReaderText, l10n().mediaAlbums()));
    readControls(controls, "the albums", std::move(choices));
    albums->setFocus(Qt::OtherFocusReason);
    expectTabReaches(controls, 4, rows);
    speak("zh");
    readControls(controls, "the albums", {ReaderExpects(test::kReaderText, l10n().mediaAlbums())});

    pressEscape();
    // The albums are a screen nested in the picker, so an empty list means they have gone, while
    // popped() below tells whether the picker went with them.
    EXPECT_TRUE(waitUntil([&] { return picker->nestedScreens().empty(); }, 10s))
        << "Escape closes the albums";
    EXPECT_FALSE(picker->popped()) << "and leaves the picker open";
}

// Follows the camera from photo to video, where the shutter changes its name from mediaTakePhoto
// to mediaRecordVideo. The tables after the switch are therefore written out again instead of
// reusing `controls`.
TEST_F(MediaAtSpiTest, TheCameraReadsShutterFlipCloseModeAndEffectAndEscapeCloses) {
    launch();
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    clickAt(*sheet, sheet->cameraRect().center());
    std::shared_ptr<vexo::CameraPage> page;
    vexo::CameraBackgroundPicker* effect = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            page = active<vexo::CameraPage>();
            effect = test::widgetOf<vexo::CameraBackgroundPicker>(window());
            // Both the page's flight and the background control are waited for; `effect` is used
            // again in the Tab walk, for its accessible name.
            return page && page->flightProgress() >= 1 && effect && effect->isVisible();
        },
        20s))
        << "the camera screen opens with its background control";

    const std::vector<Control> controls{
        {test::kReaderButton, &AppLocalizations::mediaTakePhoto},
        {test::kReaderButton, &AppLocalizations::mediaFlipCamera},
        {test::kReaderButton, &AppLocalizations::close},
    };
    // modes(true) is more than a description: its VIDEO node carries the Toggle action, so reading
    // it switches the camera to video. modes(false) describes the result and acts on nothing.
    const auto modes = [](bool photo) {
        std::vector<ReaderExpects> nodes;
        nodes.push_back(
            photo ? ReaderExpects(test::kReaderRadio, QStringLiteral("PHOTO")).with("checked")
                  : ReaderExpects(test::kReaderRadio, QStringLiteral("PHOTO")).without("checked"));
        nodes.push_back(
            photo ? ReaderExpects(test::kReaderRadio, QStringLiteral("VIDEO"))
                        .without("checked")
                        .doing("Toggle")
                  : ReaderExpects(test::kReaderRadio, QStringLiteral("VIDEO")).with("checked"));
        return nodes;
    };
    std::vector<ReaderExpects> photo = modes(true);
    photo.push_back(
        ReaderExpects(test::kReaderRadio, vexo::MediaHost::current().cameraBackgroundOff())
            .with("checked"));
    photo.push_back(
        ReaderExpects(test::kReaderRadio, vexo::MediaHost::current().cameraBackgroundBlur()));
    photo.push_back(
        ReaderExpects(test::kReaderRadio, vexo::MediaHost::current().cameraBackgroundDim()));
    readControls(controls, "the camera", std::move(photo));
    ASSERT_TRUE(waitUntil([&] { return !page->model().photoMode(); }))
        << "the reader's press turns the camera to video";
    readControls({{test::kReaderButton, &AppLocalizations::mediaRecordVideo}},
                 "the camera for video", modes(false));

    expectTabReaches({{test::kReaderButton, &AppLocalizations::mediaRecordVideo},
                      {test::kReaderButton, &AppLocalizations::mediaFlipCamera},
                      {test::kReaderButton, &AppLocalizations::close}},
                     10, {QStringLiteral("PHOTO"), effect->accessibleName()});
    speak("zh");
    readControls({{test::kReaderButton, &AppLocalizations::mediaRecordVideo},
                  {test::kReaderButton, &AppLocalizations::mediaFlipCamera},
                  {test::kReaderButton, &AppLocalizations::close}},
                 "the camera");

    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return page->popped(); }, 10s)) << "Escape closes the camera";
}

// The reader mirrors the picture and then steps the aspect ratio. Each action is attached to one
// read and confirmed by the next check, so these reads cannot be reordered.
TEST_F(MediaAtSpiTest, TheCropToolReadsItsButtonsAndWhetherThePictureIsMirrored) {
    launch();
    const auto compose = composeFirstPhoto();
    ASSERT_NE(compose, nullptr);
    QWidget* tool = openTool(vexo::MediaGlyph::crop, QStringLiteral("CropTool"));
    ASSERT_NE(tool, nullptr);
    auto controls = test::widgetsOf<vexo::CropControls>(*tool);
    ASSERT_EQ(controls.size(), 1U);

    const std::vector<Control> table{
        {test::kReaderButton, &AppLocalizations::mediaCancel},
        {test::kReaderButton, &AppLocalizations::mediaRotate},
        {test::kReaderButton, &AppLocalizations::mediaAspectRatio},
        {test::kReaderButton, &AppLocalizations::mediaDone},
    };
    readControls(table, "the crop tool",
                 {ReaderExpects(test::kReaderToggle, l10n().mediaMirror())
                      .without("checked")
                      .doing("Toggle")});
    ASSERT_TRUE(waitUntil([&] { return controls.front()->mirrored(); }))
        << "the reader's press mirrors the picture";
    // The aspect button says the ratio it has set: the first step is square.
    readControls(table, "the mirrored crop tool",
                 {ReaderExpects(test::kReaderToggle, l10n().mediaMirror()).with("checked"),
                  ReaderExpects(test::kReaderButton, l10n().mediaAspectRatio()).doing("Press")});
    readControls(
        {}, "the square crop tool",
        {ReaderExpects(test::kReaderButton, l10n().mediaAspectRatio() + QStringLiteral(", 1:1"))});
    // The table without the aspect button: once a ratio is set, the button reads with ", 1:1"
    // after its name, so the bare catalogue name no longer matches. The full name is passed
    // separately.
    const std::vector<Control> square{
        {test::kReaderButton, &AppLocalizations::mediaCancel},
        {test::kReaderButton, &AppLocalizations::mediaRotate},
        {test::kReaderButton, &AppLocalizations::mediaDone},
    };

    expectTabReaches(square, 8,
                     {l10n().mediaMirror(), l10n().mediaAspectRatio() + QStringLiteral(", 1:1")});
    speak("zh");
    readControls(
        square, "the crop tool",
        {ReaderExpects(test::kReaderToggle, l10n().mediaMirror()).with("checked"),
         ReaderExpects(test::kReaderButton, l10n().mediaAspectRatio() + QStringLiteral(", 1:1"))});

    pressEscape();
    // Compares with the very page the tool was opened from, so a newly made compose page would not
    // pass.
    EXPECT_TRUE(waitUntil([&] { return active<vexo::ComposePage>() == compose; }, 10s))
        << "Escape closes the crop tool";
}

TEST_F(MediaAtSpiTest, TheDrawToolReadsBrushesColoursAndItsButtonsAndTheReaderPicksABrush) {
    launch();
    const auto compose = composeFirstPhoto();
    ASSERT_NE(compose, nullptr);
    QWidget* tool = openTool(vexo::MediaGlyph::draw, QStringLiteral("DrawTool"));
    ASSERT_NE(tool, nullptr);

    // The marker is left out on purpose, since the reader acts on it in the first read below. The
    // states here hold for the tool as it opens, with the pen picked, and are out of date once the
    // marker is chosen.
    const std::vector<Control> table{
        {test::kReaderButton, &AppLocalizations::mediaCancel},
        {test::kReaderButton, &AppLocalizations::mediaDone},
        {test::kReaderRadio, &AppLocalizations::mediaBrushPen, true, "checked"},
        {test::kReaderRadio, &AppLocalizations::mediaBrushArrow, true, nullptr, "checked"},
        {test::kReaderRadio, &AppLocalizations::mediaBrushNeon, true, nullptr, "checked"},
        {test::kReaderRadio, &AppLocalizations::mediaBrushEraser, true, nullptr, "checked"},
        {test::kReaderRadio, &AppLocalizations::mediaColourRed},
        {test::kReaderRadio, &AppLocalizations::mediaColourOrange},
        {test::kReaderRadio, &AppLocalizations::mediaColourYellow},
        {test::kReaderRadio, &AppLocalizations::mediaColourGreen},
        {test::kReaderRadio, &AppLocalizations::mediaColourLightBlue},
        {test::kReaderRadio, &AppLocalizations::mediaColourBlue},
        {test::kReaderRadio, &AppLocalizations::mediaColourPurple},
        {test::kReaderRadio, &AppLocalizations::mediaColourWhite},
    };
    auto* drawing =
        dynamic_cast<vexo::ComposePictureDrawing*>(compose->model().focusedEntry().drawing());
    ASSERT_NE(drawing, nullptr);
    // A reference into the live drawing, so the waits below see each change of brush and strokes.
    // It depends on the compose page's model, which `compose` keeps alive to the end of the test.
    const vexo::DrawImageLayer& layer = drawing->picture().drawing();
    ASSERT_EQ(layer.brush(), vexo::BrushType::pen);
    // The reader picks the marker, as its user would.
    readControls(table, "the draw tool",
                 {ReaderExpects(test::kReaderRadio, l10n().mediaBrushMarker())
                      .without("checked")
                      .doing("Toggle"),
                  ReaderExpects(test::kReaderButton, QStringLiteral("Draw")).with("checked"),
                  ReaderExpects(test::kReaderButton, QStringLiteral("Text")).without("checked")});
    ASSERT_TRUE(waitUntil([&] { return layer.brush() == vexo::BrushType::marker; }))
        << "the reader's press picks the marker";
    readControls({{test::kReaderRadio, &AppLocalizations::mediaBrushMarker, true, "checked"},
                  {test::kReaderRadio, &AppLocalizations::mediaBrushPen, true, nullptr, "checked"}},
                 "the draw tool with the marker");

    // A stroke across the picture: the Draw segment now undoes it, and the reader says so.
    auto surfaces = test::widgetsOf<vexo::DrawEditorSurface>(*tool);
    ASSERT_EQ(surfaces.size(), 1U);
    QWidget& surface = *surfaces.front();
    const QPointF middle = QRectF(surface.rect()).center();
    QTest::mousePress(&surface, Qt::LeftButton, Qt::NoModifier,
                      (middle - QPointF(60, 0)).toPoint());
    // Six moves of 20 pixels from the press at 60 left of the middle: step 1 lands at -40, step 3
    // at 0 and step 6 at +60, where the button is released.
    for (int step = 1; step <= 6; ++step) {
        QTest::qWait(30);
        const QPointF at = middle + QPointF(-60 + 20 * step, 0);
        // A drag in progress: no button changes in this event, but the left one is given as held
        // down.
        QMouseEvent move(QEvent::MouseMove, at, surface.mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&surface, &move);
    }
    QTest::mouseRelease(&surface, Qt::LeftButton, Qt::NoModifier,
                        (middle + QPointF(60, 0)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return layer.strokes().size() == 1U; })) << "the drag drew";
    readControls({{test::kReaderButton, &AppLocalizations::mediaUndo}},
                 "the draw tool with a stroke",
                 {ReaderExpects(test::kReaderButton, QStringLiteral("Draw")).missing()});
    // Read on its own, apart from the check that Draw is missing: this one presses Undo, and after
    // it the segment is no longer an undo button.
    test::readTree({ReaderExpects(test::kReaderButton, l10n().mediaUndo()).doing("Press")},
                   "the reader's undo");
    ASSERT_TRUE(waitUntil([&] { return layer.strokes().empty(); }))
        << "the reader's press undoes the stroke";

    // Runs after the undo, so Draw is back under its own name. The table can be reused although
    // the marker is now picked, because the walk compares names and ignores the states.
    expectTabReaches(table, 30, {QStringLiteral("Draw"), QStringLiteral("Text")});
    speak("zh");
    // Rows written out afresh: `table` still says that the pen is checked, which would fail here.
    readControls({{test::kReaderRadio, &AppLocalizations::mediaBrushMarker, true, "checked"},
                  {test::kReaderButton, &AppLocalizations::mediaCancel},
                  {test::kReaderButton, &AppLocalizations::mediaDone},
                  {test::kReaderRadio, &AppLocalizations::mediaColourRed}},
                 "the draw tool");

    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return active<vexo::ComposePage>() == compose; }, 10s))
        << "Escape closes the draw tool";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
