#pragma once

#include "app/core/platform/private_temp_root.h"
#include "native/vexo/camera/camera_plugin.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "native/vexo/media_engine.h"
#include "tests/app/shell/media_picker_launch_fixture.h"
#include "tests/support/widget_lookup.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/media/camera/camera_page.h"
#include "vexo/src/media/camera/camera_thumb.h"

#include <QDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tovik::test {

class AllowedCapture final : public orvane::CapturePermissions {
public:
    bool isGranted(orvane::CaptureFacility) const override { return true; }
};

// The running program against the simulator with the host's camera plug-in serving the synthetic
// test camera in this process (no device), its stills and movies in a folder of the test's own,
// and a small photo library behind the picker's live camera cell.
class CameraLaunchFixture : public MediaPickerLaunchFixture {
protected:
    static constexpr int kPhotos = 3;

    void SetUp() override {
        vexo::setDefaultTextureRegistry(registry.get());
        MediaPickerLaunchFixture::SetUp();
    }
    void TearDown() override {
        MediaPickerLaunchFixture::TearDown();
        vexo::setDefaultTextureRegistry(nullptr);
    }

    void writeLibrary() override {
        const QString& pictures = roots.pictures;
        ASSERT_TRUE(QDir().mkpath(pictures));
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int i = 0; i < kPhotos; ++i) {
            picture.fill(QColor::fromHsv(i * 100, 200, 220));
            ASSERT_TRUE(orvane::test::writeBytes(pictures + QStringLiteral("/photo-%1.jpg").arg(i),
                                                 orvane::test::jpegWithOrientation(picture, 1)));
        }
    }
    std::size_t listedItems() const override { return std::size_t(kPhotos); }
    std::weak_ptr<vexo::TextureRegistry> textures() override { return registry; }
    void registerMorePlugins(orvane::PluginRegistrar& registrar) override {
        camera = std::make_shared<orvane::CameraPlugin>(
            orvane::camera::CaptureContext{cameraBackend(), movieWriters(), cameraFolder(),
                                           orvane::camera::steadyNow},
            std::make_shared<AllowedCapture>(), cameraEffects());
        camera->registerWith(registrar);
    }
    // Movies are written by the media module beside the test program, as Orvane's, unless a test
    // writes them otherwise.
    virtual orvane::camera::MovieWriterFactory movieWriters() {
        return
            [](const QString& path, QString* why) -> std::unique_ptr<orvane::camera::MovieWriter> {
                orvane::MediaEngine* engine = orvane::mediaEngine();
                if (!engine) {
                    *why = QStringLiteral("no media module");
                    return nullptr;
                }
                return engine->openMovieWriter(path, why);
            };
    }
    // The cameras the plug-in opens: the synthetic test camera unless a test wraps it.
    virtual std::shared_ptr<orvane::camera::CameraBackend> cameraBackend() {
        return std::make_shared<orvane::camera::SyntheticCameraBackend>();
    }
    // The camera effects the camera lends its instances to.
    virtual std::shared_ptr<orvane::effects::CameraEffectsService> cameraEffects() {
        return orvane::CameraEffects::service();
    }

    // The picker in Alice's chat with Bob, once its live cell shows the camera's picture.
    vexo::PickerSheetView* openPickerWithLiveCell() {
        vexo::PickerSheetView* sheet = openPickerFromChat();
        if (!sheet) {
            return nullptr;
        }
        EXPECT_TRUE(cellShowsPicture(*sheet)) << "the first cell shows the camera's picture";
        return sheet;
    }

    // The live cell shows the camera's picture (a preview with a frame of its own).
    static bool cellShowsPicture(vexo::PickerSheetView& sheet) {
        return waitUntil(
            [&] {
                vexo::CameraThumb* cell = cellPreview(sheet);
                return cell && cell->isVisible() && cell->preview() &&
                       !cell->preview()->lastFrame().isNull();
            },
            20s);
    }

    static vexo::CameraThumb* cellPreview(vexo::PickerSheetView& sheet) {
        return widgetOf<vexo::CameraThumb>(sheet);
    }

    // The camera screen's preview: the one outside the picker.
    vexo::CameraThumb* pagePreview(vexo::PickerSheetView& sheet) {
        for (auto* thumb : widgetsOf<vexo::CameraThumb>(window())) {
            if (!sheet.isAncestorOf(thumb)) {
                return thumb;
            }
        }
        return nullptr;
    }

    // Where Orvane's camera writes: the camera folder of the test home's private temporary root.
    static QString cameraFolder() {
        return PrivateTempRoot::open().folder(PrivateTempRoot::kCamera);
    }
    // What the camera and the compose page left there.
    static QStringList captureFiles() {
        const PrivateTempRoot root = PrivateTempRoot::open();
        QStringList files;
        for (const QString& name : {PrivateTempRoot::kCamera, PrivateTempRoot::kCompose}) {
            const QDir folder(root.folder(name));
            for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden)) {
                files << name + u'/' + file;
            }
        }
        return files;
    }

    // The cameras' and players' pictures still registered but `kept`. Ids count up from one; a
    // picture's release reaches the registry through its plug-in's channel, so callers wait.
    std::vector<std::int64_t> texturesLeft(std::optional<std::int64_t> kept = {}) const {
        std::vector<std::int64_t> left;
        for (std::int64_t id = 1; id <= 256; ++id) {
            if (id != kept && registry->contains(id)) {
                left.push_back(id);
            }
        }
        return left;
    }

    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    std::shared_ptr<orvane::CameraPlugin> camera;
};

} // namespace tovik::test
