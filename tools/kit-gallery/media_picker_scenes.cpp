// The media picker's sheet content in every look, narrow and wide: the grid with the live
// camera cell, a video's length and three selections; the strip of the selection; the albums
// screen as it covers the sheet's content, Trip's row checked;
// the placeholder without photo access; the banners of limited photo access and a refused
// camera; and the grid of a machine without a camera. "Recents", "selected" and "Send" stay
// English.

#include "app/shell/tovik_media_host.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "tests/vexo/src/media/picker/fake_gallery.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/media/picker/albums_view.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;

// Draws the media picker's sheet in six scenes, two window widths and the looks of the gallery,
// and saves one picture per combination. Each round builds its own fake library, scripted camera
// and model, so selections and permissions don't carry over, while the texture registry and its
// frame mailbox serve all rounds. The order inside a round matters: permissions are set before the
// model starts, the model has answered before the view is built, and thumbnails have finished
// before the grab. The model is disposed while the fakes it works with still exist.
enum class PickerScene { grid, strip, albums, placeholder, banners, noCamera };

struct NamedScene {
    PickerScene scene;
    const char* name;
};

// The names become part of the saved file names, so they must differ from one another. Six scenes
// in two widths give twelve pictures per look.
constexpr NamedScene kPickerScenes[] = {
    {PickerScene::grid, "grid"},       {PickerScene::strip, "strip"},
    {PickerScene::albums, "albums"},   {PickerScene::placeholder, "placeholder"},
    {PickerScene::banners, "banners"}, {PickerScene::noCamera, "nocamera"}};

// Forty photos with a clip of 1:05 third.
std::vector<vexo::XAsset> pickerListing() {
    std::vector<vexo::XAsset> assets = vexo::test::photos(0, 40);
    assets[2].kind = vexo::XAssetKind::video;
    assets[2].duration = 65s;
    return assets;
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeMediaPickerScenes(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    // Remembers whether a host was there before, so that the end of the function removes a host
    // installed here and leaves another caller's in place.
    const bool ownHost = !vexo::MediaHost::isInstalled();
    if (ownHost) {
        installTovikMediaHost();
    }
    auto registry = std::make_shared<vexo::TextureRegistry>();
    // The default is a raw pointer and doesn't keep the registry alive; it is set back to null
    // below, before the shared pointer leaves scope.
    vexo::setDefaultTextureRegistry(registry.get());
    auto texture = vexo::FrameMailbox::create(registry);

    forEachLook([&](const PictureLook& look) {
        for (const auto& [scene, sceneName] : kPickerScenes) {
            for (const bool wide : {false, true}) {
                vexo::test::FakeGallery library;
                library.listing = pickerListing();
                // The counts are plain text for the rows and aren't computed from the listing. The
                // last name is far longer than the others, to show how a row copes with it.
                library.albumList = {
                    {"recents", "Recents", 40},
                    {"videos", "Videos", 1},
                    {"screenshots", "Screenshots", 6},
                    {"trip", "Trip", 12},
                    {"longname", "Holidays by the sea with the whole family, summer", 3}};
                vexo::test::ScriptedCamera camera;
                if (scene == PickerScene::placeholder) {
                    library.granted = vexo::XGalleryPermission::denied;
                } else if (scene == PickerScene::banners) {
                    library.granted = vexo::XGalleryPermission::limited;
                    camera.cameraGranted = false;
                } else if (scene == PickerScene::noCamera) {
                    camera.cameras.clear();
                }
                // Three scenes can't have a live camera cell: photo access is denied, the camera
                // is refused, or the camera list is empty.
                const bool cellExpected = scene != PickerScene::placeholder &&
                                          scene != PickerScene::banners &&
                                          scene != PickerScene::noCamera;
                vexo::ManualAppLifecycle lifecycle;
                vexo::MediaPickerModel::Services services;
                // The services take plain addresses. Library, camera and lifecycle are declared
                // before the model, so they are destroyed after it.
                services.gallery = &library;
                services.camera = &camera;
                services.lifecycle = &lifecycle;
                vexo::MediaPickerModel model({10, std::nullopt}, std::move(services));
                model.start();
                // Waits for both permission answers, then compares the presence of a live camera
                // with what the scene expects. A scene without the cell meets that last part while
                // liveCamera() is null.
                waitUntil(
                    [&] {
                        return model.cameraAllowed() && model.permission() &&
                               (model.liveCamera() != nullptr) == cellExpected;
                    },
                    5s);
                QWidget window;
                window.resize(wide ? QSize(1000, 700) : QSize(390, 760));
                auto* view = new vexo::PickerSheetView(model, &window);
                // The sheet at its resting height, 55 % of the window.
                const int sheetHeight = int(window.height() * 0.55);
                // The narrow window is 760 high, so the sheet is 418 high and starts at 342; the
                // wide one is 700 high, which gives 385 and 315.
                view->setGeometry(0, window.height() - sheetHeight, window.width(), sheetHeight);
                if (scene != PickerScene::placeholder) {
                    // The picks are made out of grid order. The indexes are used unchecked, so the
                    // scene with denied access, which has no photos to pick from, skips them.
                    for (const int index : {4, 1, 7}) {
                        model.selection().toggle(model.assets()[std::size_t(index)]);
                    }
                }
                QWidget* shown = view;
                if (scene == PickerScene::strip) {
                    model.setDisplayMode(vexo::PickerDisplayMode::selected);
                } else if (scene == PickerScene::albums) {
                    vexo::AlbumChoice choice = model.albumChoice();
                    // The id must equal one in albumList above, or no row would be shown as the
                    // checked one.
                    choice.listedId = QStringLiteral("trip");
                    shown = new vexo::AlbumsView(
                        std::move(choice), {}, [] {}, [](const vexo::XAlbum&) {}, &window);
                    shown->setGeometry(view->geometry());
                }
                showActive(window);
                // Every tile in sight asks for its picture once painted; the picture waits for
                // them all.
                QCoreApplication::processEvents();
                // The event round before this lets the tiles paint and ask. Without it the count
                // could still be zero and the wait would end before a request was made.
                waitUntil([&] { return model.thumbnails().inflight() == 0; }, 5s);
                texture->push(cameraCard());
                // Four rounds of 200 ms run 800 ms of the gallery's time, with queued events
                // handled in between so that work they start gets frames too.
                for (int round = 0; round < 4; ++round) {
                    runFrames(gallery.time(), 200ms);
                    QCoreApplication::processEvents();
                }
                gallery.save(QStringLiteral("picker-%1-%2-%3")
                                 .arg(QLatin1String(sceneName),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                      look.suffix),
                             grabImage(*shown));
                // Disposed while the window and the services are still in scope; the event rounds
                // after it let queued work finish before those locals go.
                model.dispose();
                for (int round = 0; round < 3; ++round) {
                    QCoreApplication::processEvents();
                }
            }
        }
    });
    vexo::setDefaultTextureRegistry(nullptr);
    if (ownHost) {
        vexo::MediaHost::install(nullptr);
    }
}

} // namespace tovik::gallery
