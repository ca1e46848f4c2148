#pragma once

#include "app/l10n/current_l10n.h"
#include "app/pages/settings/edit_profile_page.h"
#include "app/shell/app_router.h"
#include "app/shell/tovik_media_host.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/media_panel.h"
#include "native/vexo/crypto_plugin.h"
#include "native/vexo/gallery/gallery_plugin.h"
#include "native/vexo/image_probe_plugin.h"
#include "native/vexo/native_plugin.h"
#include "native/vexo/video_probe_plugin.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/shell/compose_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/run_task.h"
#include "tests/support/stepped_frame_ticker.h"
#include "tests/support/temp_data_root.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/picker/media_picker_page.h"
#include "vexo/src/media/picker/picker_sheet_view.h"
#include "vexo/src/media/touch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tovik::test {

// The host side that the application's library channels reach through the default messenger,
// as in the program. Process-wide singletons keep the default messenger they first saw, so this
// one lives as long as the process.
inline vexo::MessengerPair& pickerPluginHost() {
    static auto* const pair = new vexo::MessengerPair;
    return *pair;
}

// The running program against the simulator, Alice beside Bob, with a photo library of the test
// home's own Pictures and Videos folders, which a test fills in `writeLibrary`; the picker sheet
// is driven by clicks through the window.
class MediaPickerLaunchFixture : public ChatLaunchTest {
protected:
    void SetUp() override {
        ChatLaunchTest::SetUp();
        installTovikMediaHost();
        roots = orvane::gallery::LibraryRoots::standard();
        // The library is the test home's, never the real one.
        ASSERT_TRUE(roots.pictures.startsWith(home.path() + QLatin1Char('/')))
            << roots.pictures.toStdString();
        writeLibrary();
        gallery = std::make_shared<orvane::GalleryPlugin>(orvane::GalleryPlugin::Settings{roots});
        orvane::PluginRegistrar registrar(pickerPluginHost().host(), textures());
        gallery->registerWith(registrar);
        crypto->registerWith(registrar);
        imageProbe->registerWith(registrar);
        videoProbe->registerWith(registrar);
        registerMorePlugins(registrar);
        vexo::setDefaultMessenger(&pickerPluginHost().app());
    }
    void TearDown() override {
        ChatLaunchTest::TearDown();
        // The closed program's last calls to the plug-ins (a camera's dispose among them) are
        // answered by the plug-ins' own threads: the plug-ins go once they have answered.
        EXPECT_TRUE(waitUntil([] { return pickerPluginHost().app().unansweredCalls() == 0; }, 20s))
            << "the plug-ins answered the program's last calls";
        vexo::setDefaultMessenger(nullptr);
        vexo::MediaHost::install(nullptr);
    }

    // Fills `roots` before the library starts.
    virtual void writeLibrary() = 0;
    // How many items the sheet lists once it has listed the library.
    virtual std::size_t listedItems() const = 0;
    // The external textures the plug-ins register; none unless a test has some.
    virtual std::weak_ptr<vexo::TextureRegistry> textures() { return {}; }
    virtual void registerMorePlugins(orvane::PluginRegistrar&) {}

    // A photo file at `path` whose modification time is `taken`.
    static void writePhoto(const QString& path, const QImage& picture, const QDateTime& taken) {
        ASSERT_TRUE(orvane::test::writeBytes(path, orvane::test::jpegWithOrientation(picture, 1)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(taken, QFileDevice::FileModificationTime));
    }

    // One photo of each of `colours` in Pictures, the first the newest, a minute apart.
    void writeOneColourPhotos(const std::vector<QColor>& colours) {
        ASSERT_TRUE(QDir().mkpath(roots.pictures));
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            QImage photo(QSize(1200, 900), QImage::Format_RGB32);
            photo.fill(colours[i]);
            writePhoto(roots.pictures + QStringLiteral("/photo-%1.jpg").arg(i), photo,
                       newest.addSecs(-60 * qint64(i)));
        }
    }

    QWidget& window() { return *_root; }

    // Whether the window comes to show `widget` at `at`, in its coordinates (a page still
    // sliding in lets pointers pass to what lies beneath, or shields itself from them).
    bool showsUnderPointer(QWidget& widget, QPointF at) {
        return waitUntil(
            [&] {
                QWidget* shown = window().childAt(widget.mapTo(&window(), at.toPoint()));
                return shown == &widget || widget.isAncestorOf(shown);
            },
            10s);
    }
    // A click at `at`, in `widget`'s coordinates, delivered to whatever the window shows there,
    // once that is `widget`.
    void clickAt(QWidget& widget, QPointF at) {
        EXPECT_TRUE(showsUnderPointer(widget, at)) << "the click's target shows under the pointer";
        clickIn(window(), widget.mapTo(&window(), at.toPoint()));
    }
    void clickOn(QWidget& widget) { clickAt(widget, QRectF(widget.rect()).center()); }
    // A click on the middle of whichever widget `find` gives once the window shows it there (a
    // widget that its page builds again as it changes is looked up on every poll).
    void clickOn(const std::function<QWidget*()>& find) {
        QPoint at;
        EXPECT_TRUE(waitUntil(
            [&] {
                QWidget* widget = find();
                if (!widget) {
                    return false;
                }
                at = widget->mapTo(&window(), widget->rect().center());
                QWidget* shown = window().childAt(at);
                return shown == widget || widget->isAncestorOf(shown);
            },
            10s))
            << "the click's target shows under the pointer";
        clickIn(window(), at);
    }

    template <typename S> std::shared_ptr<S> active() {
        return std::dynamic_pointer_cast<S>(app().router().activeScreen());
    }

    // Waits until `widget` stays put in the window (a sheet or page done rising).
    // Whether `widget` comes to rest: it stays where it is for several frames of wall time.
    // Counting polls is not enough: on an idle machine many polls pass between two frames.
    bool settles(QWidget& widget) {
        const QPointer<QWidget> watched(&widget);
        return settles([&] { return watched.data(); });
    }
    // The same for a widget looked up afresh on every poll (one that a page builds again as it
    // changes): whichever widget `find` gives must come to rest.
    bool settles(const std::function<QWidget*()>& find) {
        QPoint last(-1, -1);
        QElapsedTimer still;
        return waitUntil(
            [&] {
                QWidget* widget = find();
                if (!widget) {
                    still.invalidate();
                    return false;
                }
                const QPoint now = widget->mapTo(&window(), QPoint());
                if (now != last || !still.isValid()) {
                    last = now;
                    still.start();
                }
                return still.elapsed() >= 150;
            },
            10s);
    }

    // Alice's chat with Bob (or the chat of `dialogId`), its attachment panel opened by the paper
    // clip and the Album tile clicked: the picker sheet, once it has risen and listed the library.
    vexo::PickerSheetView* openPickerFromChat(std::optional<QString> dialogId = std::nullopt) {
        ChatView* chat = openFromList(dialogId.value_or(direct));
        if (!chat || !chat->composer().attachButton()) {
            ADD_FAILURE() << "the chat shows its attachment button";
            return nullptr;
        }
        clickOn(*chat->composer().attachButton());
        MediaPanelTile* album = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                InlineMediaPanel* panel = chat->attachments().mediaPanel();
                if (!panel || !panel->isVisible()) {
                    return false;
                }
                for (const auto& tile : panel->tiles()) {
                    if (tile && tile->label() == l10n().mediaAlbum()) {
                        album = tile;
                    }
                }
                return album != nullptr;
            },
            10s))
            << "the attachment panel shows the Album tile";
        if (!album || !settles(*album)) {
            return nullptr;
        }
        clickOn(*album);
        return risenSheet();
    }

    // The picker a tap on the profile page's avatar opens, once it has risen.
    vexo::PickerSheetView* openAvatarPicker() {
        app().router().push(
            makeAppRouteParser()->parseRouteInformation(QUrl(QStringLiteral("/settings/profile"))));
        std::shared_ptr<EditProfilePage> profile;
        EXPECT_TRUE(waitUntil(
            [&] { return (profile = active<EditProfilePage>()) && profile->view(); }, 20s))
            << "the profile page shows";
        if (!profile || !profile->view() || !settles(profile->view()->editableAvatar())) {
            return nullptr;
        }
        clickOn(profile->view()->editableAvatar());
        return risenSheet();
    }

    // The compose page's close button, back on the picker.
    void closeCompose(const std::shared_ptr<vexo::ComposePage>& compose) {
        QWidget* close = _root->findChild<QWidget*>(QStringLiteral("ComposeClose"));
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(settles(*close));
        clickOn(*close);
        // Closed once its widgets have gone: until then the page sliding away still covers the
        // picker's tiles.
        ASSERT_TRUE(waitUntil(
            [&] {
                return compose->popped() &&
                       _root->findChild<QWidget*>(QStringLiteral("ComposePage")) == nullptr;
            },
            20s))
            << "the page closes";
        ASSERT_TRUE(waitUntil([&] { return active<vexo::MediaPickerPage>() != nullptr; }, 20s))
            << "back on the picker";
    }

    // The picker sheet once it has risen and listed the whole library.
    vexo::PickerSheetView* risenSheet() {
        vexo::PickerSheetView* sheet = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto page = active<vexo::MediaPickerPage>();
                sheet = page ? dynamic_cast<vexo::PickerSheetView*>(
                                   _root->findChild<QWidget*>(QStringLiteral("PickerSheetView")))
                             : nullptr;
                return sheet && sheet->isVisible() &&
                       page->model().assets().size() == listedItems();
            },
            20s))
            << "the picker sheet lists the library";
        return sheet && settles(*sheet) ? sheet : nullptr;
    }

    QWidget* named(const QString& name) { return _root->findChild<QWidget*>(name); }

    // Escape, as the keyboard delivers it, once the keys are the compose page's; false when they
    // never were.
    bool escapeComposePage() {
        QWidget* pageView = named(QStringLiteral("ComposePage"));
        const auto hasKeys = [&] {
            return pageView && (pageView->isAncestorOf(QApplication::focusWidget()) ||
                                QApplication::focusWidget() == pageView);
        };
        if (!waitUntil(hasKeys, std::chrono::seconds(10))) {
            return false;
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &escape);
        return true;
    }

    // The compose page once it covers the window with `entries` items, alone.
    std::shared_ptr<vexo::ComposePage> composePageWith(std::size_t entries) {
        std::shared_ptr<vexo::ComposePage> page;
        EXPECT_TRUE(waitUntil(
            [&] {
                page = active<vexo::ComposePage>();
                // Only once a page closed before has let go of its widgets: a lookup by name
                // then finds this page's.
                return page &&
                       _root->findChildren<QWidget*>(QStringLiteral("ComposePage")).size() == 1 &&
                       page->model().entries().size() == entries;
            },
            20s))
            << "the compose page covers the window with " << entries << " items";
        return page;
    }

    // The compose page's strip command for `glyph`, clicked through the window.
    void clickCommand(vexo::MediaGlyph glyph) {
        QWidget* page = named(QStringLiteral("ComposePage"));
        ASSERT_NE(page, nullptr);
        auto bars = widgetsOf<vexo::MediaCommandsBar>(*page);
        ASSERT_EQ(bars.size(), 1U);
        vexo::Touch& command = bars.front()->command(glyph);
        ASSERT_TRUE(settles(command));
        clickOn(command);
    }

    // The compose page once it covers the window with `entries` items: its caption's Send
    // clicked, once the page closed after sending. Null (and a failure) otherwise.
    std::shared_ptr<vexo::ComposePage> sendFromComposePage(std::size_t entries) {
        std::shared_ptr<vexo::ComposePage> compose;
        EXPECT_TRUE(
            waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s))
            << "the compose page covers the window";
        if (!compose) {
            return nullptr;
        }
        EXPECT_EQ(compose->model().entries().size(), entries);
        auto* caption =
            dynamic_cast<Composer*>(_root->findChild<QWidget*>(QStringLiteral("ComposeCaption")));
        if (!caption || !settles(*caption)) {
            ADD_FAILURE() << "the compose page shows its caption with Send";
            return nullptr;
        }
        clickOn(caption->sendButton());
        EXPECT_TRUE(waitUntil([&] { return compose->popped(); }, 20s))
            << "the page closes after sending";
        return compose->popped() ? compose : nullptr;
    }

    // A picture of the window in the build folder's screens, to be looked at.
    void saveWindow(const QString& name) {
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        window().grab().save(screens.filePath(name + QStringLiteral(".png")));
    }

    // Steps the frames from now on, until uninstalled.
    test::SteppedFrameTicker& stepFrames() {
        return *steppedFrames.emplace_back(std::make_unique<test::SteppedFrameTicker>());
    }

    QString fileNameOf(const vexo::XAsset& asset) {
        return QFileInfo(runTask(vexo::XGallery::resolveFile(asset.id))).fileName();
    }
    // The file names of what the picker lists, sorted.
    QStringList listedFileNames(const vexo::MediaPickerModel& model) {
        QStringList names;
        for (const vexo::XAsset& asset : model.assets()) {
            names << fileNameOf(asset);
        }
        names.sort();
        return names;
    }

    TempDataRoot home;
    orvane::gallery::LibraryRoots roots;
    std::shared_ptr<orvane::GalleryPlugin> gallery;
    std::shared_ptr<orvane::CryptoPlugin> crypto = std::make_shared<orvane::CryptoPlugin>();
    std::shared_ptr<orvane::ImageProbePlugin> imageProbe =
        std::make_shared<orvane::ImageProbePlugin>();
    std::shared_ptr<orvane::VideoProbePlugin> videoProbe =
        std::make_shared<orvane::VideoProbePlugin>();
    // Kept past the app's teardown: animations started on them (a scroll the chat begins in a
    // stepped frame, say) go on ticking to their end.
    std::vector<std::unique_ptr<test::SteppedFrameTicker>> steppedFrames;
};

} // namespace tovik::test
