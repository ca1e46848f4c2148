// The camera screen's background control in the running program against the simulator: the
// host's camera plug-in serves the synthetic test camera, whose figure stands on a chequered band,
// and lends its instances to camera effects whose segmenter knows where that figure is (the
// classical one looks for a face, which a drawing lacks). Blur, chosen on the screen, softens the
// band and leaves the figure as it was, in the preview, the photo and a recording; Off brings the
// camera's own picture back.

#include "native/vexo/camera_effects/camera_effects_plugin.h"
#include "native/vexo/camera_effects/main_queue_effects.h"
#include "native/vexo_core/camera_effects/frame_processors.h"
#include "native/vexo_core/camera_effects/person_mask_producer.h"
#include "tests/app/shell/camera_launch_fixture.h"
#include "tests/support/decoded_webp.h"
#include "vexo/src/media/camera/camera_controls.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using orvane::camera::SyntheticCameraBackend;
using test::waitUntil;
using vexo::XCameraEffect;
using vexo::XCameraEffectPhase;

// Knows where the test camera's figure stands: its mask is the figure drawn at the input's size.
class FigureSegmenter final : public orvane::effects::PersonSegmenting {
public:
    orvane::effects::PersonMaskQuality quality() const override {
        return orvane::effects::PersonMaskQuality::fast;
    }
    void submit(orvane::effects::PixelBufferRef input, orvane::effects::CameraFrameRotation,
                Completion completion) override {
        QImage drawn(input->width(), input->height(), QImage::Format_Grayscale8);
        drawn.fill(0);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(SyntheticCameraBackend::figure(QSizeF(drawn.size())), Qt::white);
        painter.end();
        auto mask = orvane::effects::PixelBuffer::make(orvane::effects::PixelFormat::gray8,
                                                       drawn.width(), drawn.height());
        for (int y = 0; y < drawn.height(); ++y) {
            std::memcpy(mask->plane(0).data + y * mask->plane(0).stride, drawn.constScanLine(y),
                        std::size_t(drawn.width()));
        }
        completion(mask);
    }
};

// The largest difference in lightness across the band beside the figure, well away from it and
// from the picture's other parts (a blur of radius 18 carries them some way in): about 80 in the
// camera's own picture, next to nothing once blurred.
int bandDetail(const QImage& picture) {
    const QSizeF size = picture.size();
    const QRectF band = SyntheticCameraBackend::figureBackdrop(size);
    const double unit = size.width() / 1280.0;
    const QRectF probe(band.left() + 60 * unit, band.top() + 60 * unit,
                       size.width() * 0.42 - 60 * unit - (band.left() + 60 * unit),
                       band.bottom() - 12 * unit - (band.top() + 60 * unit));
    int lowest = 255;
    int highest = 0;
    for (double y = probe.top(); y < probe.bottom(); y += 3 * unit) {
        for (double x = probe.left(); x < probe.right(); x += 3 * unit) {
            const int lightness = picture.pixelColor(int(x), int(y)).lightness();
            lowest = std::min(lowest, lightness);
            highest = std::max(highest, lightness);
        }
    }
    return highest - lowest;
}

// How far the figure is from the colours it is drawn in: the middle of its head, and its torso
// just inside the edge, where a blur of the whole picture would mix in the band.
int figureDistance(const QImage& picture) {
    const double w = picture.width();
    const double h = picture.height();
    const QRectF band = SyntheticCameraBackend::figureBackdrop(picture.size());
    const auto distance = [&](QPointF at, QRgb drawn) {
        const QColor seen = picture.pixelColor(at.toPoint());
        return std::max({std::abs(seen.red() - qRed(drawn)), std::abs(seen.green() - qGreen(drawn)),
                         std::abs(seen.blue() - qBlue(drawn))});
    };
    const double inside = 16 * w / 1280;
    return std::max(
        {distance({w / 2, h * 0.95}, SyntheticCameraBackend::kTorsoColour),
         distance({w * 0.42 + inside, h * 0.95}, SyntheticCameraBackend::kTorsoColour),
         distance({w * 0.58 - inside, h * 0.95}, SyntheticCameraBackend::kTorsoColour),
         distance({w / 2, band.top() + h * 0.065}, SyntheticCameraBackend::kHeadColour)});
}

class CameraEffectsLaunchTest : public test::CameraLaunchFixture {
protected:
    std::shared_ptr<orvane::effects::CameraEffectsService> cameraEffects() override {
        if (!effects) {
            auto factory = std::make_shared<orvane::effects::XCameraFrameProcessors>(
                [] { return std::make_shared<FigureSegmenter>(); }, composites,
                std::make_shared<orvane::effects::CameraMaskLog>(true, 256),
                std::make_shared<orvane::effects::UptimeClock>());
            effects = orvane::effects::CameraEffectsService::make(
                factory, std::make_shared<orvane::MainQueueScheduler>(),
                std::make_shared<orvane::MainQueueDelivery>(), composites);
        }
        return effects;
    }
    void registerMorePlugins(orvane::PluginRegistrar& registrar) override {
        CameraLaunchFixture::registerMorePlugins(registrar);
        effectsPlugin = std::make_shared<orvane::CameraEffectsPlugin>(cameraEffects());
        effectsPlugin->registerWith(registrar);
    }

    // The camera screen opened from the picker's live cell, once it offers the background
    // control; its model's phases are recorded from then on.
    std::shared_ptr<vexo::CameraPage> openCamera() {
        launchAliceBesideBob({1200, 800});
        vexo::PickerSheetView* sheet = openPickerWithLiveCell();
        if (!sheet) {
            return nullptr;
        }
        clickAt(*sheet, sheet->cameraRect().center());
        std::shared_ptr<vexo::CameraPage> page;
        EXPECT_TRUE(waitUntil(
            [&] {
                page = active<vexo::CameraPage>();
                picker = test::widgetOf<vexo::CameraBackgroundPicker>(window());
                return page && page->flightProgress() >= 1 && picker && picker->isVisible();
            },
            20s))
            << "the camera screen shows the background control";
        if (!page || !picker) {
            return nullptr;
        }
        preview = pagePreview(*sheet);
        phases.push_back(page->model().effectPhase());
        page->model().addListener([this, model = &page->model()] {
            if (phases.empty() || phases.back() != model->effectPhase()) {
                phases.push_back(model->effectPhase());
            }
        });
        return page;
    }

    void choose(XCameraEffect effect) { clickAt(*picker, picker->optionRect(effect).center()); }

    // Waits for a preview frame that `accepts` and answers whether one came.
    bool previewShows(const std::function<bool(const QImage&)>& accepts) {
        return waitUntil(
            [&] {
                const QImage frame = preview->preview()->lastFrame();
                return !frame.isNull() && accepts(frame);
            },
            10s);
    }

    // The photo the compose page opened with: the camera's, turned upright as WebP.
    QImage composedPhoto() {
        std::shared_ptr<vexo::ComposePage> compose;
        EXPECT_TRUE(
            waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s))
            << "the photo goes to the compose page";
        if (!compose || compose->model().entries().empty()) {
            return {};
        }
        QFile file(compose->model().entries().front()->media().file());
        return file.open(QIODevice::ReadOnly) ? test::decodedWebP(file.readAll()) : QImage();
    }

    std::shared_ptr<orvane::effects::CameraCompositeLog> composites =
        std::make_shared<orvane::effects::CameraCompositeLog>(true, 512);
    std::shared_ptr<orvane::effects::CameraEffectsService> effects;
    std::shared_ptr<orvane::CameraEffectsPlugin> effectsPlugin;
    vexo::CameraBackgroundPicker* picker = nullptr;
    vexo::CameraThumb* preview = nullptr;
    std::vector<XCameraEffectPhase> phases;
};

TEST_F(CameraEffectsLaunchTest, BlurSoftensWhatIsBehindTheFigureInThePreviewAndThePhoto) {
    const QImage source = SyntheticCameraBackend::drawFrame(0);
    ASSERT_GT(bandDetail(source), 60);
    ASSERT_EQ(figureDistance(source), 0);
    const auto page = openCamera();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(previewShows([](const QImage& frame) { return bandDetail(frame) > 60; }))
        << "the camera's own picture first";

    // The keyboard reaches the control: Tab's focus, then the arrow to Blur.
    picker->setFocus(Qt::TabFocusReason);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(picker, &right);
    EXPECT_EQ(page->model().background(), XCameraEffect::blur);
    ASSERT_TRUE(
        waitUntil([&] { return page->model().effectPhase() == XCameraEffectPhase::active; }, 10s));
    EXPECT_EQ(phases, (std::vector{XCameraEffectPhase::idle, XCameraEffectPhase::applying,
                                   XCameraEffectPhase::active}));
    saveWindow(QStringLiteral("camera-background-blur"));
    EXPECT_TRUE(previewShows([](const QImage& frame) {
        return bandDetail(frame) < 25 && figureDistance(frame) <= 12;
    })) << "the band is blurred and the figure is as drawn";

    // Off by the mouse: the camera's own picture again.
    choose(XCameraEffect::none);
    EXPECT_EQ(page->model().background(), XCameraEffect::none);
    EXPECT_TRUE(previewShows([](const QImage& frame) { return bandDetail(frame) > 60; }))
        << "Off restores the camera's picture";

    choose(XCameraEffect::blur);
    ASSERT_TRUE(
        waitUntil([&] { return page->model().effectPhase() == XCameraEffectPhase::active; }, 10s));
    ASSERT_TRUE(previewShows([](const QImage& frame) { return bandDetail(frame) < 25; }));
    clickOn(*test::widgetOf<vexo::CameraButton>(window()));
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "the photo is taken";
    const QImage photo = composedPhoto();
    ASSERT_EQ(photo.size(), QSize(1280, 720));
    EXPECT_LT(bandDetail(photo), 25) << "the photo's background is blurred";
    // The photo came through JPEG and WebP at quality 80.
    EXPECT_LE(figureDistance(photo), 24) << "the photo's figure is as drawn";
}

TEST_F(CameraEffectsLaunchTest, FiveSecondsRecordedWithBlurHoldNoSubstitutedFrame) {
    const auto page = openCamera();
    ASSERT_NE(page, nullptr);
    choose(XCameraEffect::blur);
    ASSERT_TRUE(
        waitUntil([&] { return page->model().effectPhase() == XCameraEffectPhase::active; }, 10s));

    // The desktop's long press: the camera reopens with its microphone, and the effect follows.
    auto* shutter = test::widgetOf<vexo::CameraButton>(window());
    ASSERT_NE(shutter, nullptr);
    const std::int64_t before = page->model().effectGeneration();
    const QPointF middle = QRectF(shutter->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, shutter->mapToGlobal(middle),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &press);
    ASSERT_TRUE(waitUntil(
        [&] {
            return page->model().recording() && page->model().effectGeneration() > before &&
                   page->model().effectPhase() == XCameraEffectPhase::active;
        },
        20s))
        << "it records with the effect active";
    const std::int64_t recorded = page->model().effectGeneration();
    waitUntil([] { return false; }, 5s);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, shutter->mapToGlobal(middle),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &release);
    clickOn(*shutter);
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "the recording ends";

    int composited = 0;
    int substituted = 0;
    for (const auto& record : composites->records()) {
        if (record.generation != recorded) {
            continue;
        }
        if (std::holds_alternative<orvane::effects::CameraCompositeSubstitution>(record.use)) {
            ++substituted;
        } else {
            ++composited;
        }
    }
    // The camera draws 30 frames a second; a checked build on a busy machine blurs only a few of
    // them a second, which is what it delivers then.
    EXPECT_GE(composited, 10);
    EXPECT_EQ(substituted, 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
