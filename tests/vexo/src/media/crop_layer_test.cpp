/*
 * Checks the crop layer without widgets: its crop and transform model, the animations that make
 * the painted picture follow that model, the export and the painting of the viewport. Edits change
 * the model at once, while the painted transform, backdrop and grid catch up over frames, so most
 * tests compare the two before, during and after an animation. Time moves only as the tests move
 * it, either in frames or by advancing the clock past the idle second. Export tests use pictures
 * whose pixels name their own column; viewport tests look at chosen pixels or compare a whole
 * canvas with one drawn by a fresh layer.
 */
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/user_transform.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <optional>

using tovik::test::FakeTime;
using tovik::test::ScopedMediaHost;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

constexpr double kPi = std::numbers::pi;

// Each pixel says which column it came from (red low byte, green high byte) and, coarsely, which
// row (blue), so an output pixel names its source pixel.
QImage columnCoded(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Column 3499 is 0x0DAB and becomes red 0xAB with green 0x0D, read back as 171 + 256 ×
            // 13. Sixteen rows share one blue value, so the row is known only to within that.
            line[x] = qRgb(x & 0xFF, (x >> 8) & 0xFF, (y >> 4) & 0xFF);
        }
    }
    return image;
}

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// Runs frames for `span` (the first one starts the animations), then the continuations that
// wait on finished animations.
void runFor(FakeTime& time, std::chrono::milliseconds span) {
    // A frame without elapsed time gives new animations their starting point, so the steps after
    // it count in full. Spans are rounded up to whole steps of 10 ms.
    time.frame(0us);
    for (auto elapsed = 0ms; elapsed < span; elapsed += 10ms) {
        time.frame(10ms);
    }
    QCoreApplication::processEvents();
}

QImage exportOf(const CropImageLayer& layer, const QImage& source) {
    const QSize size = layer.exportSize().toSize();
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // Starting from transparency makes any part that the picture fails to cover show up in the
    // alpha channel.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    layer.paintExportOf(painter, source);
    painter.end();
    return out;
}

struct CropFixture {
    FakeTime time;
    ScopedMediaHost host;
    CropImageLayer layer;

    // The default picture is 4000 × 3000; the crops and scales expected by tests that pass no
    // picture are worked out from that size.
    explicit CropFixture(QImage image = blank(4000, 3000)) : layer(std::move(image)) {}
};

void expectTransform(const UserTransform& actual, const UserTransform& expected) {
    EXPECT_NEAR(actual.translation.x(), expected.translation.x(), 1e-6);
    EXPECT_NEAR(actual.translation.y(), expected.translation.y(), 1e-6);
    EXPECT_NEAR(actual.scale, expected.scale, 1e-9);
    EXPECT_NEAR(actual.rotation, expected.rotation, 1e-9);
    EXPECT_EQ(actual.flip, expected.flip);
    EXPECT_NEAR(actual.gestureRotation, expected.gestureRotation, 1e-9);
    EXPECT_NEAR(actual.gestureScale, expected.gestureScale, 1e-9);
}

TEST(CropLayer, NewLayerShowsTheWholeUntouchedImage) {
    CropFixture f;
    EXPECT_EQ(f.layer.crop(), QRectF(0, 0, 4000, 3000));
    EXPECT_EQ(f.layer.fillScale(), 1.0);
    EXPECT_EQ(f.layer.maxTotalScale(), 10.0);
    EXPECT_EQ(f.layer.imageTransform(), UserTransform());
    EXPECT_EQ(f.layer.renderTransform(), UserTransform());
    EXPECT_EQ(f.layer.backdropOpacity(), 1.0);
    EXPECT_EQ(f.layer.gridOpacity(), 0.0);
    EXPECT_FALSE(f.layer.aspectLock());
    // At 45 degrees the crop's height sets the need: (4000 + 3000) × 0.7071 / 3000 is about 1.65.
    // At zero degrees it falls back to the scale that just fills the crop.
    EXPECT_NEAR(f.layer.coverageScale(kPi / 4), 1.6499, 1e-4);
    EXPECT_EQ(f.layer.coverageScale(0), f.layer.fillScale());
}

TEST(CropLayer, AspectPresetsCentreTheCropAndConfirmOnce) {
    struct Case {
        std::optional<double> ratio;
        QRectF crop;
        std::optional<double> lock;
    };
    // The ratio is width over height and the lock its inverse, so 0.8 gives 1.25. The crop is the
    // largest centred one: 3000 × 0.8 = 2400 wide starts at (4000 - 2400) / 2 = 800, and 4000 × 9
    // / 16 = 2250 high starts at 375.
    const Case cases[] = {
        {1.0, QRectF(500, 0, 3000, 3000), 1.0},
        {0.8, QRectF(800, 0, 2400, 3000), 1.25},
        {16.0 / 9.0, QRectF(0, 375, 4000, 2250), 0.5625},
        {std::nullopt, QRectF(0, 0, 4000, 3000), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio.value_or(0));
        CropFixture f;
        f.layer.setAspectRatio(1.0); // a lock to replace
        // The count is taken after the first preset, which confirms as well. The test then asks
        // for exactly one more, and gets it without waiting for the idle second.
        const int ticks = f.layer.confirmTick().value();
        f.layer.setAspectRatio(c.ratio);
        EXPECT_EQ(f.layer.crop(), c.crop);
        ASSERT_EQ(f.layer.aspectLock().has_value(), c.lock.has_value());
        if (c.lock) {
            EXPECT_DOUBLE_EQ(*f.layer.aspectLock(), *c.lock);
        }
        EXPECT_EQ(f.layer.confirmTick().value(), ticks + 1);
        // The backdrop went for the change and is back once the image covers the crop.
        runFor(f.time, 500ms);
        EXPECT_EQ(f.layer.backdropOpacity(), 1.0);
    }
}

TEST(CropLayer, QuarterTurnIsExactAndThePictureSpinsAfterIt) {
    CropFixture f;
    f.layer.rotate90();
    const UserTransform& model = f.layer.imageTransform();
    EXPECT_EQ(model.rotation, -kPi / 2);
    // Turned on its side the picture is only 3000 wide, so covering the 4000 of the crop takes
    // 4000 / 3000.
    EXPECT_EQ(model.scale, 4.0 / 3.0);
    EXPECT_EQ(model.translation, QPointF(0, 0));
    EXPECT_EQ(f.layer.crop(), QRectF(0, 0, 4000, 3000));
    // The export holds exact numbers: the centre stays the centre, corners land on corners.
    EXPECT_EQ(f.layer.exportMatrix().map(QPointF(2000, 1500)), QPointF(2000, 1500));
    EXPECT_EQ(f.layer.exportSize(), QSizeF(4000, 3000));

    // The painted picture starts where it was and turns during 190 ms, backdrop hidden.
    EXPECT_EQ(f.layer.renderTransform(), UserTransform());
    EXPECT_EQ(f.layer.backdropOpacity(), 0.0);
    f.time.frame(0us);
    // Halfway through the 190 ms the painted angle must lie strictly between start and end. The
    // next 100 ms carry it past the end, where painted and model transforms have to be equal and
    // not just close.
    f.time.frame(95ms);
    EXPECT_LT(f.layer.renderTransform().rotation, 0.0);
    EXPECT_GT(f.layer.renderTransform().rotation, -kPi / 2);
    runFor(f.time, 100ms);
    EXPECT_EQ(f.layer.renderTransform(), model);
    EXPECT_EQ(f.layer.backdropOpacity(), 1.0);
}

TEST(CropLayer, TwoMirrorsRestoreFlipAndTranslation) {
    CropFixture f;
    // A crop off the centre tells the crop's own axis from the picture's. The axis lies 1000 left
    // of the frame centre, so a shift of 100 becomes 2 × -1000 - 100 = -2100; about the frame
    // centre it would be -100.
    f.layer.setCrop(QRectF(0, 0, 2000, 3000));
    UserTransform moved;
    moved.translation = QPointF(100, 50);
    moved.scale = 2;
    f.layer.setImageTransform(moved);

    f.layer.flipHorizontal();
    EXPECT_EQ(f.layer.imageTransform().flip, -1.0);
    // Mirrored about the crop centre, 1000 left of the frame centre.
    EXPECT_EQ(f.layer.imageTransform().translation, QPointF(-2100, 50));
    EXPECT_EQ(f.layer.renderTransform().flip, -1.0); // the painted mirror follows at once
    EXPECT_EQ(f.layer.flipAngle(), kPi);             // and swings over
    EXPECT_EQ(f.layer.backdropOpacity(), 0.0);
    runFor(f.time, 200ms);
    EXPECT_EQ(f.layer.flipAngle(), 0.0);
    EXPECT_EQ(f.layer.backdropOpacity(), 1.0);

    f.layer.flipHorizontal();
    EXPECT_EQ(f.layer.flipAngle(), kPi);
    runFor(f.time, 200ms);
    // The second mirror takes -2100 back to -2000 + 2100 = 100, so the comparison can be exact.
    EXPECT_EQ(f.layer.imageTransform(), moved);
    EXPECT_EQ(f.layer.flipAngle(), 0.0);
}

TEST(CropLayer, IdleSecondConfirmsAReshapedCropAtItsMinimumSize) {
    struct Case {
        QRectF dragged;
        QRectF confirmed;
    };
    // The minimum is a tenth of the frame along the crop's longer side, 400 across or 300 down,
    // and the shape is kept. In the first case 300 × 200 grows by 4/3 to 400 × 266.67 and is moved
    // back inside the frame, so its left is 4000 - 400 = 3600. In the last 50 × 250 grows by 1.2
    // to 60 × 300. The middle one is only 200 high but passes, because its width is what counts.
    const Case cases[] = {
        {QRectF(3900, 2900, 300, 200), QRectF(3600, 2733.3333333, 400, 266.6666667)},
        {QRectF(500, 100, 3000, 200), QRectF(500, 100, 3000, 200)}, // wide enough already
        {QRectF(100, 100, 50, 250), QRectF(100, 100, 60, 300)},     // taller: by height
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragged.width());
        CropFixture f;
        f.layer.beginInteraction(true);
        f.layer.setCrop(c.dragged);
        f.layer.setCropPending(true);
        f.layer.endInteraction();
        // The grid is still fully lit 300 ms after the touch ends. The 700 ms added below make up
        // the idle second exactly, and only then does the confirmation come and the grid fade.
        runFor(f.time, 300ms);
        EXPECT_EQ(f.layer.gridOpacity(), 1.0);
        EXPECT_EQ(f.layer.confirmTick().value(), 0);
        f.time.advance(700ms);
        EXPECT_EQ(f.layer.confirmTick().value(), 1);
        EXPECT_FALSE(f.layer.cropPending());
        EXPECT_NEAR(f.layer.crop().left(), c.confirmed.left(), 1e-6);
        EXPECT_NEAR(f.layer.crop().top(), c.confirmed.top(), 1e-6);
        EXPECT_NEAR(f.layer.crop().width(), c.confirmed.width(), 1e-6);
        EXPECT_NEAR(f.layer.crop().height(), c.confirmed.height(), 1e-6);
        runFor(f.time, 300ms);
        EXPECT_EQ(f.layer.gridOpacity(), 0.0);
        EXPECT_EQ(f.layer.backdropOpacity(), 1.0);
    }
}

TEST(CropLayer, ANewTouchPutsOffTheConfirmation) {
    CropFixture f;
    f.layer.beginInteraction(true);
    f.layer.setCrop(QRectF(0, 0, 2000, 1500));
    f.layer.setCropPending(true);
    f.layer.endInteraction();
    f.time.advance(900ms);
    // A new touch stops the wait that had 100 ms left. The next 900 ms count for nothing while it
    // lasts, and after it ends a full second is needed again.
    f.layer.beginInteraction();
    f.time.advance(900ms);
    EXPECT_EQ(f.layer.confirmTick().value(), 0);
    f.layer.endInteraction();
    f.time.advance(1000ms);
    EXPECT_EQ(f.layer.confirmTick().value(), 1);
}

TEST(CropLayer, RotationResetSpinsBackAndForgetsTheFloor) {
    {
        CropFixture f;
        f.layer.setRotationFloor(2.0);
        const int generation = f.layer.spinGeneration();
        // An upright picture has nothing to reset: no spin is started, no frames are asked for and
        // even the floor stays.
        f.layer.resetRotation();
        EXPECT_EQ(f.layer.spinGeneration(), generation);
        EXPECT_FALSE(f.time.wantsFrames());
        EXPECT_EQ(f.layer.rotationFloor(), 2.0);
    }
    CropFixture f;
    f.layer.rotateCovered(0.3, 1.0);
    f.layer.setRotationFloor(1.0);
    // Covering the crop at 0.3 radians had raised the scale to about 1.35. The model drops to
    // angle 0 and scale 1 at once, while the painted picture starts from 0.3 and is still on its
    // way after 440 ms but has arrived by 470.
    f.layer.resetRotation();
    EXPECT_EQ(f.layer.imageTransform().rotation, 0.0);
    EXPECT_EQ(f.layer.imageTransform().scale, 1.0);
    EXPECT_FALSE(f.layer.rotationFloor());
    EXPECT_EQ(f.layer.renderTransform().rotation, 0.3);
    f.time.frame(0us);
    f.time.frame(440ms);
    EXPECT_NE(f.layer.renderTransform(), f.layer.imageTransform());
    runFor(f.time, 30ms);
    EXPECT_EQ(f.layer.renderTransform(), f.layer.imageTransform());
}

TEST(CropLayer, DialAwayAndBackReturnsToTheChosenScale) {
    struct Case {
        double chosenScale;
        double expected;
    };
    for (const Case c : {Case{1.0, 1.0}, Case{2.5, 2.5}}) {
        SCOPED_TRACE(c.chosenScale);
        CropFixture f;
        UserTransform zoomed;
        zoomed.scale = c.chosenScale;
        f.layer.setImageTransform(zoomed);
        // The floor remembers the scale chosen before the turn. Each step then takes the larger of
        // that and what the angle needs, so the growth at 45 degrees does not stick when the dial
        // comes back.
        f.layer.captureRotationFloor();
        double largest = 0;
        for (const double degrees : {10.0, 30.0, 45.0, 20.0, 0.0}) {
            f.layer.rotateCovered(-degrees * kPi / 180, f.layer.rotationScaleFloor());
            largest = std::max(largest, f.layer.imageTransform().scale);
        }
        // This makes sure that the turn really asked for the coverage of 45 degrees, about 1.65.
        // Otherwise a scale that stayed put would pass the check below.
        EXPECT_GE(largest, f.layer.coverageScale(kPi / 4) - 1e-9);
        EXPECT_DOUBLE_EQ(f.layer.imageTransform().scale, std::max(c.expected, f.layer.fillScale()));
        EXPECT_EQ(f.layer.imageTransform().rotation, 0.0);
    }
}

TEST(CropLayer, TurnedImageKeepsCoveringTheCrop) {
    CropFixture f;
    f.layer.setAspectRatio(1.0);
    for (const double angle : {0.2, -0.7, 1.3, 3.0}) {
        SCOPED_TRACE(angle);
        f.layer.rotateCovered(angle, 1.0);
        const QTransform inverse = f.layer.exportMatrix().inverted();
        const QRectF crop = f.layer.crop();
        // Corners of the export are mapped back into the source. The picture is a rectangle, so
        // when all four corners lie inside it the whole crop does, and no empty edge can show.
        for (const QPointF corner :
             {QPointF(0, 0), QPointF(crop.width(), 0), QPointF(0, crop.height()),
              QPointF(crop.width(), crop.height())}) {
            const QPointF source = inverse.map(corner);
            EXPECT_GE(source.x(), -1e-6);
            EXPECT_LE(source.x(), 4000 + 1e-6);
            EXPECT_GE(source.y(), -1e-6);
            EXPECT_LE(source.y(), 3000 + 1e-6);
        }
    }
}

TEST(CropLayer, SnapshotRevertIsDrivenByTheTransition) {
    CropFixture f;
    f.layer.saveSnapshot();
    f.layer.rotate90();
    // The spin has to be over first, so that what is painted at the half step comes from the
    // revert alone.
    runFor(f.time, 200ms);
    const UserTransform model = f.layer.imageTransform();

    // The value runs from the snapshot at 0 to the edited state at 1. Halfway, the angle is half
    // of the quarter turn and the scale is the mean of 1 and 4/3, about 1.167. Only the painted
    // transform follows it; the model keeps the edits throughout.
    f.layer.driveSnapshotRevert(0.5);
    UserTransform halfway;
    halfway.rotation = -kPi / 4;
    halfway.scale = (1.0 + 4.0 / 3.0) / 2;
    expectTransform(f.layer.renderTransform(), halfway);
    EXPECT_EQ(f.layer.backdropOpacity(), 0.0);
    EXPECT_EQ(f.layer.imageTransform(), model);

    f.layer.driveSnapshotRevert(1.0);
    EXPECT_EQ(f.layer.renderTransform(), model);
    EXPECT_EQ(f.layer.backdropOpacity(), 1.0);
    EXPECT_EQ(f.layer.imageTransform(), model);
}

TEST(CropLayer, RestoringTheSnapshotKeepsTheAspectLock) {
    CropFixture f;
    f.layer.saveSnapshot();
    f.layer.setAspectRatio(0.8);
    f.layer.flipHorizontal();
    runFor(f.time, 200ms);
    // Crop and model are back as soon as the call returns, while the returned result completes
    // only when the animation has ended and the queued continuations have run.
    const auto restored = f.layer.restoreSnapshotAnimated();
    EXPECT_EQ(f.layer.crop(), QRectF(0, 0, 4000, 3000));
    EXPECT_EQ(f.layer.imageTransform(), UserTransform());
    EXPECT_EQ(f.layer.flipAngle(), kPi); // swings back out of the mirror
    runFor(f.time, 200ms);
    EXPECT_TRUE(restored.isCompleted());
    EXPECT_EQ(f.layer.renderTransform(), UserTransform());
    // The crop is whole again, but the lock chosen with the 0.8 preset stays at 1 / 0.8 = 1.25.
    EXPECT_DOUBLE_EQ(*f.layer.aspectLock(), 1.25);
}

TEST(CropLayer, RestoreTakesOverFromASpinStillRunning) {
    CropFixture f;
    f.layer.saveSnapshot();
    f.layer.rotate90(); // the spin has not painted a frame yet
    // The restore starts before the spin has had its first frame. Its result must still complete,
    // and the picture must not be left with an angle from the spin it replaced.
    const auto restored = f.layer.restoreSnapshotAnimated();
    runFor(f.time, 400ms);
    EXPECT_TRUE(restored.isCompleted());
    EXPECT_EQ(f.layer.imageTransform(), UserTransform());
    EXPECT_EQ(f.layer.renderTransform(), UserTransform());
}

TEST(CropLayer, DisposedLayerIgnoresItsTimersAndAnimations) {
    CropFixture f;
    f.layer.beginInteraction(true);
    // At 100 × 100 the crop is below the smallest confirmed size. Had a confirmation still run
    // after dispose(), it would have grown the crop, so the unchanged rectangle is evidence as
    // well as the count.
    f.layer.setCrop(QRectF(0, 0, 100, 100));
    f.layer.setCropPending(true);
    f.layer.endInteraction();
    f.layer.rotate90();
    const UserTransform painted = f.layer.renderTransform();
    int notified = 0;
    // The listener is added after the edits, so it counts only what would be announced once the
    // layer is disposed. Two seconds outlast both the idle wait and the spin.
    f.layer.addListener([&] { ++notified; });
    f.layer.dispose();
    runFor(f.time, 2000ms);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(f.layer.confirmTick().value(), 0);
    EXPECT_EQ(f.layer.crop(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(f.layer.renderTransform(), painted);
    EXPECT_FALSE(f.time.wantsFrames());
}

TEST(CropExport, OneToOneHoldsTheMiddleColumns) {
    const QImage source = columnCoded(4000, 3000);
    CropFixture f(source);
    f.layer.setAspectRatio(1.0);
    EXPECT_EQ(f.layer.exportSize(), QSizeF(3000, 3000));
    EXPECT_EQ(f.layer.exportMatrix(), QTransform::fromTranslate(-500, 0));
    // The export is a shift by 500 whole pixels, so smoothing has nothing to blend and the pixels
    // can be compared exactly. Output columns 0 and 2999 must be source columns 500 and 3499.
    const QImage out = exportOf(f.layer, source);
    for (const int y : {0, 1234, 2999}) {
        EXPECT_EQ(out.pixel(0, y), source.pixel(500, y)) << y;
        EXPECT_EQ(out.pixel(2999, y), source.pixel(3499, y)) << y;
    }
}

TEST(CropExport, AppliedEditsAreTurnsMirrorsAndCrops) {
    struct Case {
        const char* name;
        std::function<void(CropFixture&)> act;
        bool edited;
    };
    // Two mirrors cancel each other and count as no edit. A zoom with a shift changes the
    // transform too, but is not counted either as long as nothing was turned, mirrored or cropped.
    const Case cases[] = {
        {"new", [](CropFixture&) {}, false},
        {"quarter turn", [](CropFixture& f) { f.layer.rotate90(); }, true},
        {"one mirror", [](CropFixture& f) { f.layer.flipHorizontal(); }, true},
        {"two mirrors",
         [](CropFixture& f) {
             f.layer.flipHorizontal();
             f.layer.flipHorizontal();
         },
         false},
        {"zoom alone",
         [](CropFixture& f) {
             UserTransform zoomed;
             zoomed.scale = 3;
             zoomed.translation = QPointF(200, -100);
             f.layer.setImageTransform(zoomed);
         },
         false},
        {"crop", [](CropFixture& f) { f.layer.setAspectRatio(1.0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropFixture f;
        c.act(f);
        EXPECT_EQ(f.layer.hasAppliedEdits(), c.edited);
    }
}

TEST(CropExport, MidFlipExportShowsTheFinalMirror) {
    const QImage source = columnCoded(400, 300);
    CropFixture f(source);
    f.layer.flipHorizontal();
    f.time.frame(0us);
    f.time.frame(90ms);
    // This makes sure the export is taken in mid-swing; once the swing is over the test would show
    // nothing about it.
    ASSERT_GT(f.layer.flipAngle(), 0.0);
    const QImage out = exportOf(f.layer, source);
    EXPECT_EQ(out.size(), QSize(400, 300));
    // Within a pixel of the mirrored column (resampling may blend a neighbour in); unmirrored
    // they would be columns apart.
    for (const auto& [outX, sourceX] :
         {std::pair{0, 399}, std::pair{200, 199}, std::pair{399, 0}}) {
        SCOPED_TRACE(outX);
        const QRgb got = out.pixel(outX, 150);
        const QRgb expected = source.pixel(sourceX, 150);
        EXPECT_NEAR(qRed(got) + 256 * qGreen(got), qRed(expected) + 256 * qGreen(expected), 1);
    }
}

TEST(CropViewport, UnlaidCameraPaintsNothingAndMapsNothing) {
    CropFixture f(columnCoded(400, 300));
    QImage canvas(200, 150, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::green);
    // The copy shares its pixels with the canvas only until something is painted, so it keeps the
    // plain green to compare with.
    const QImage before = canvas;
    QPainter painter(&canvas);
    f.layer.paintViewport(painter, QTransform(0, 0, 0, 0, 10, 10));
    painter.end();
    EXPECT_EQ(canvas, before);
    // The matrix has a shift but no scale and cannot be inverted, so the point comes back
    // unchanged instead of as a meaningless position.
    EXPECT_EQ(f.layer.viewportToSource(QPointF(12, 34), QTransform(0, 0, 0, 0, 10, 10)),
              QPointF(12, 34));
}

TEST(CropViewport, PointsMapBackToSourcePixels) {
    CropFixture f(blank(400, 300));
    const QTransform camera = QTransform::fromTranslate(20, 10).scale(0.5, 0.5);
    EXPECT_EQ(f.layer.viewportToSource(QPointF(20, 10), camera), QPointF(0, 0));
    f.layer.rotate90();
    // The frame centre stays the image centre under a quarter turn.
    EXPECT_EQ(f.layer.viewportToSource(QPointF(120, 85), camera), QPointF(200, 150));
}

// Around a 1:1 crop the guide and the dim backdrop show; inside it the picture itself, right up to
// its edge. Where the picture is transparent, what lies under the crop shows through it.
TEST(CropViewport, TheCropCoversTheGuideExactlyAndShowsThroughTransparency) {
    const auto paint = [](const QImage& picture) {
        CropFixture f(picture);
        f.layer.setAspectRatio(1.0);
        // Choosing a preset hides the backdrop for a while. It has to be back before painting, or
        // there would be nothing around the crop or under the hole to look at.
        runFor(f.time, 600ms);
        QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        f.layer.paintViewport(painter, QTransform());
        painter.end();
        return canvas;
    };
    QImage opaque(400, 300, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(240, 240, 240));
    const QImage shown = paint(opaque);
    // The crop is x 50 to 350: inside its frame the picture as it is, outside it dimmed.
    for (const int x : {54, 120, 200, 345}) {
        EXPECT_EQ(qRed(shown.pixel(x, 150)), 240) << x;
    }
    for (const int x : {10, 46, 354, 390}) {
        EXPECT_LT(qRed(shown.pixel(x, 150)), 140) << x;
    }

    QImage holed = opaque;
    {
        QPainter clear(&holed);
        // Painting a transparent colour in the usual mode leaves the pixels as they are; the clear
        // mode is what makes the hole.
        clear.setCompositionMode(QPainter::CompositionMode_Clear);
        clear.fillRect(QRect(180, 130, 40, 40), Qt::transparent);
    }
    const QImage throughHole = paint(holed);
    // The canvas is black and the picture is empty here, so light at this pixel can only come from
    // the layers drawn beneath the crop.
    EXPECT_GT(qRed(throughHole.pixel(200, 150)), 10) << "the blurred backdrop under the hole";
    EXPECT_EQ(qRed(throughHole.pixel(120, 150)), 240);
}

// Mid-touch, with the grid and the backdrop both fading, on a camera that puts the crop's edges
// between pixels: the guide shows on all four sides of the crop, the picture inside it, and each
// thirds line is even along its length (drawn in pieces, no pixel may be blended twice).
TEST(CropViewport, AroundTheCropOnEverySideAndEvenGridLines) {
    QImage picture(400, 300, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(240, 240, 240));
    CropFixture f(picture);
    f.layer.setCrop(QRectF(100, 80, 200, 140));
    f.layer.beginInteraction();
    runFor(f.time, 100ms);
    // The even-line check means little with the grid fully lit or fully gone, so the test insists
    // on being in the middle of the fade.
    ASSERT_GT(f.layer.gridOpacity(), 0.2);
    ASSERT_LT(f.layer.gridOpacity(), 0.8);
    QImage canvas(560, 420, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QTransform camera(1.37, 0, 0, 1.37, 3.3, 2.1);
    f.layer.paintViewport(painter, camera);
    painter.end();

    // The crop lies at (140.3, 111.7)-(414.3, 303.5) in the canvas.
    for (const QPoint at : {QPoint(270, 60), QPoint(270, 360), QPoint(60, 200), QPoint(480, 200)}) {
        const int red = qRed(canvas.pixel(at));
        EXPECT_GT(red, 20) << at.x() << "," << at.y();
        EXPECT_LT(red, 200) << at.x() << "," << at.y();
    }
    for (const QPoint at : {QPoint(180, 140), QPoint(380, 280), QPoint(300, 210)}) {
        EXPECT_EQ(qRed(canvas.pixel(at)), 240) << at.x() << "," << at.y();
    }

    // The grid's light over the picture, summed across a line at every step along it.
    const QRectF inner = camera.mapRect(f.layer.crop()).adjusted(1, 1, -1, -1);
    const auto lightAcross = [&](bool vertical, double at, int along) {
        const int centre = static_cast<int>(std::floor(at));
        // Antialiasing spreads a line over neighbouring pixels depending on where it falls.
        // Summing what exceeds the picture's 240 over five pixels gives its strength whatever that
        // split is.
        int light = 0;
        for (int across = centre - 2; across <= centre + 2; ++across) {
            light +=
                qRed(vertical ? canvas.pixel(across, along) : canvas.pixel(along, across)) - 240;
        }
        return light;
    };
    struct Line {
        bool vertical;
        double at;
        double from;
        double to;
        double crossingA;
        double crossingB;
    };
    const double thirdX = inner.left() + inner.width() / 3;
    const double thirdY = inner.top() + inner.height() / 3;
    for (const Line line : {Line{true, thirdX, inner.top(), inner.bottom(), thirdY,
                                 inner.top() + inner.height() * 2 / 3},
                            Line{false, thirdY, inner.left(), inner.right(), thirdX,
                                 inner.left() + inner.width() * 2 / 3}}) {
        SCOPED_TRACE(line.vertical ? "vertical" : "horizontal");
        int least = std::numeric_limits<int>::max();
        int most = 0;
        for (int along = static_cast<int>(line.from) + 20; along < line.to - 20; ++along) {
            // Where two grid lines cross their light adds up, so a few pixels around each crossing
            // are left out, as are 20 at either end of the line.
            if (std::abs(along - line.crossingA) < 4 || std::abs(along - line.crossingB) < 4) {
                continue;
            }
            const int light = lightAcross(line.vertical, line.at, along);
            least = std::min(least, light);
            most = std::max(most, light);
        }
        EXPECT_GT(least, 0);
        // A difference of 2 over five pixels leaves room for rounding. A pixel blended twice where
        // two pieces of the line meet would stand out more.
        EXPECT_LE(most - least, 2);
    }
}

QImage viewportPicture() {
    QImage image(2000, 1500, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 2000, 1500);
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(1, QColor(0xF9, 0x73, 0x16));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(Qt::white);
    for (int i = 0; i < 30; ++i) {
        // The steps, wrapped at the picture's size, scatter the discs in the same places on each
        // run. Their hard edges make a loss of resolution visible, which the smooth gradient alone
        // would hardly show.
        painter.drawEllipse(QPointF((i * 397) % 2000, (i * 211) % 1500), 60, 60);
    }
    return image;
}

constexpr QSize kViewportCanvas(700, 500);

QImage paintViewportOf(CropImageLayer& layer, const QTransform& camera) {
    QImage canvas(kViewportCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    layer.paintViewport(painter, camera);
    return canvas;
}

// The mean difference of the three colours over two canvases, and the largest.
std::pair<double, int> canvasDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                most = std::max(most, std::abs(d));
            }
        }
    }
    // The sum runs over three channels of each pixel, hence the 3 in the divisor. Both canvases
    // must have the same size, as the loops follow the first.
    return {sum / (3.0 * a.width() * a.height()), most};
}

double copyPerView(const CropViewCopy& copy) {
    // A result of 1 means as many pixels as the canvas of 700 × 500; a copy of 400 × 300 comes to
    // 0.34. The conversion to double comes first so that the division keeps its fraction.
    return double(copy.image().width()) * copy.image().height() /
           (kViewportCanvas.width() * kViewportCanvas.height());
}

// The viewport draws from a copy of the source at about the screen's resolution, never holding
// more pixels than the view: where the camera is zoomed in, only the part in view. A small zoom or
// a camera that zooms out a little keeps it; a zoom in past it, a pan off it or a camera far out
// remakes it. Drawn from a kept copy the picture matches one drawn from a fresh copy.
TEST(CropViewport, TheViewCopyHoldsWhatTheViewShowsAndNoMoreThanTheView) {
    const QImage picture = viewportPicture();
    CropFixture f(picture);
    f.layer.setAspectRatio(1.0);
    runFor(f.time, 600ms);
    struct Step {
        const char* name;
        double camera;
        QPointF shift;
        double pinch;
        bool remade;
        QSize copy; // empty: the part in view, checked by coverage and size
    };
    // The steps build on each other, since each starts with the copy the last one left, so their
    // order matters. The first copy is 2000 × 0.2 = 400 wide. Pinched in, the screen needs a scale
    // of 0.22, and the new copy is made at 0.275, which gives 550 × 413. The next two steps need
    // at most 0.18 and can keep it.
    const Step steps[] = {
        {"first painting", 0.2, {10, 10}, 1.0, true, QSize(400, 300)},
        {"pinched in by a tenth, past the copy", 0.2, {10, 10}, 1.1, true, QSize(550, 413)},
        {"pinched out by a tenth", 0.2, {10, 10}, 0.9, false, QSize(550, 413)},
        {"camera out by a tenth", 0.18, {10, 10}, 1.0, false, QSize(550, 413)},
        {"camera in twofold: the whole would hold 2.3 views", 0.4, {10, 10}, 1.0, true, {}},
        {"a pan within the part", 0.4, {12, 12}, 1.0, false, {}},
        {"a pan off it", 0.4, {-300, -100}, 1.0, true, {}},
        {"camera far out again", 0.2, {10, 10}, 1.0, true, QSize(400, 300)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QTransform camera(step.camera, 0, 0, step.camera, step.shift.x(), step.shift.y());
        // An image's cache key changes when its pixels are replaced, so comparing it before and
        // after painting tells whether the copy was made anew.
        const qint64 before = f.layer.viewCopy().image().cacheKey();
        UserTransform pinched = f.layer.imageTransform();
        pinched.gestureScale = step.pinch;
        f.layer.setImageTransform(pinched);
        const QImage shown = paintViewportOf(f.layer, camera);
        const CropViewCopy& copy = f.layer.viewCopy();
        EXPECT_EQ(copy.image().cacheKey() != before, step.remade);
        EXPECT_LE(copyPerView(copy), 1.0);
        if (!step.copy.isEmpty()) {
            EXPECT_EQ(copy.image().size(), step.copy);
        } else {
            EXPECT_NE(copy.region(), picture.rect());
            EXPECT_GE(copy.scale(), 0.99 * step.camera * step.pinch);
        }
        // The part in view: the canvas mapped back into the picture.
        const QRectF inView = QRectF(-step.shift.x() / step.camera, -step.shift.y() / step.camera,
                                     700 / step.camera, 500 / step.camera)
                                  .intersected(QRectF(picture.rect()));
        // The part in view was worked out from the camera alone. With a pinch the picture covers
        // the canvas differently, so the check would not apply.
        if (step.pinch == 1.0) {
            EXPECT_TRUE(copy.covers(inView));
        }

        // A layer with no history, brought to the same crop and transform, shows what the picture
        // should look like. The mean must stay within one level; single pixels on a disc's edge
        // may differ more.
        CropImageLayer fresh(picture);
        fresh.setAspectRatio(1.0);
        runFor(f.time, 600ms);
        fresh.setImageTransform(pinched);
        const auto [mean, most] = canvasDifference(shown, paintViewportOf(fresh, camera));
        EXPECT_LT(mean, 1.0);
        EXPECT_LT(most, 64);
    }
}

// While the picture moves the frames never wait for a new copy: they draw from the one they have,
// the reduced copy standing in where it falls short. A moment after the picture stops, the layer
// asks for one more frame, which is drawn from a copy made for it: as sharp as the screen.
TEST(CropViewport, AMovingPictureKeepsItsCopyAndAStoppedOneIsRepaintedSharp) {
    const QImage picture = viewportPicture();
    CropFixture f(picture);
    const QTransform camera(0.4, 0, 0, 0.4, 10, 10);
    paintViewportOf(f.layer, camera);
    const qint64 first = f.layer.viewCopy().image().cacheKey();
    int repaintsAsked = 0;
    f.layer.addListener([&] { ++repaintsAsked; });

    f.layer.setPinching(true);
    // At a pinch of 3 the screen shows 0.4 × 3 = 1.2 pixels for each source pixel, far more than
    // the first copy holds. The shift changes as well, yet the key must stay the same for as long
    // as the pinch lasts.
    for (const double pinch : {0.8, 1.5, 3.0}) {
        SCOPED_TRACE(pinch);
        UserTransform pinched = f.layer.imageTransform();
        pinched.gestureScale = pinch;
        pinched.translation = QPointF(100 * pinch, 0);
        f.layer.setImageTransform(pinched);
        paintViewportOf(f.layer, camera);
        EXPECT_EQ(f.layer.viewCopy().image().cacheKey(), first);
        f.time.frame(16ms);
    }
    const QImage stale = paintViewportOf(f.layer, camera);
    f.layer.setPinching(false);
    // The moves above have notified the listener too. Counting from zero here leaves only requests
    // made after the pinch ended.
    repaintsAsked = 0;
    runFor(f.time, 200ms);
    EXPECT_GE(repaintsAsked, 1);

    const QImage sharp = paintViewportOf(f.layer, camera);
    const CropViewCopy& copy = f.layer.viewCopy();
    EXPECT_NE(copy.image().cacheKey(), first);
    EXPECT_EQ(copy.scale(), 1.0); // 0.4 × 3 on screen: the source's own pixels
    EXPECT_LE(copyPerView(copy), 1.0);

    CropImageLayer fresh(picture);
    fresh.setImageTransform(f.layer.imageTransform());
    const QImage reference = paintViewportOf(fresh, camera);
    EXPECT_LT(canvasDifference(sharp, reference).first, 0.5);
    // The frame drawn during the pinch must be further from the reference than the new one. This
    // proves that the old copy really was too coarse and that the remake made a difference.
    EXPECT_GT(canvasDifference(stale, reference).first, canvasDifference(sharp, reference).first);
}

// The thirds grid shows only while touched and during its fade after the idle second.
TEST(CropViewport, GridOnlyWhileTouched) {
    CropFixture f(blank(300, 300));
    // One third across the crop's inner rectangle, clear of the corner marks.
    auto gridLit = [&] {
        QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        f.layer.paintViewport(painter, QTransform());
        painter.end();
        // The line lies about y = 100, on the border of two rows, so both are added up. Picture
        // and canvas are black, which makes any light here the grid's own.
        return qRed(canvas.pixel(150, 100)) + qRed(canvas.pixel(150, 99));
    };
    EXPECT_EQ(gridLit(), 0);
    f.layer.beginInteraction();
    runFor(f.time, 250ms);
    EXPECT_GT(gridLit(), 60);
    f.layer.endInteraction();
    // The grid stays after the touch ends and starts to go once the idle second is over. The empty
    // frame starts the fade, 100 ms catch it half gone and 150 more finish it.
    f.time.advance(1000ms);
    f.time.frame(0us);
    f.time.frame(100ms);
    const int fading = gridLit();
    EXPECT_GT(fading, 0);
    runFor(f.time, 150ms);
    EXPECT_EQ(gridLit(), 0);
    EXPECT_EQ(f.layer.gridOpacity(), 0.0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
