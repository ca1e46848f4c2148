/*
 * Sends mouse, touch, wheel and touchpad input to the crop editor's three stacked input widgets
 * and checks what each does to the layer they share. Mouse events go to whichever widget lies
 * under the press and stay with it, whereas wheel and touchpad events are sent straight to the
 * gesture widget. The widgets affect one another through the layer's flags, such as the one saying
 * that the dial is being turned. The pure calculations, for limiting a pinch, reshaping an area
 * and placing the dial's marks, are checked apart from events by tables of cases and by painting
 * the dial onto an image.
 */
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "vexo/src/gestures/gesture_host.h"
#include "vexo/src/media/editors/crop_area_overlay.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/crop_rotation_dial.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using tovik::test::FakeTime;
using tovik::test::ScopedMediaHost;
using namespace vexo;
using namespace std::chrono_literals;
using Handle = vexo::CropAreaOverlay::Handle;

namespace {
namespace TOVIK_UNITY_ID {

constexpr double kPi = std::numbers::pi;

// A 4000 × 3000 image at a fifth of its size in a 1000 × 800 editor: the crop's area is
// (100, 50)–(900, 650) and the dial's band runs from 650 to the bottom. The three input
// components are stacked as the crop editor stacks them.
struct CropEditorSurface {
    FakeTime time;
    ScopedMediaHost host;
    CropImageLayer layer{[] {
        QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        return image;
    }()};
    // Points are scaled first and moved afterwards, so frame corner (4000, 3000) lands on (900,
    // 650). Scaling after the move would put it on (820, 610) and shift every position the tests
    // press.
    CropCamera camera{QTransform::fromTranslate(100, 50).scale(0.2, 0.2)};
    // The editor owns the three widgets made in the constructor. It is declared after the layer
    // and the camera, so it goes first and takes the widgets with it while the objects they were
    // given still exist.
    QWidget editor;
    CropGestures* gestures = nullptr;
    CropRotationDial* dial = nullptr;
    CropAreaOverlay* overlay = nullptr;

    CropEditorSurface() {
        editor.resize(1000, 800);
        gestures = new CropGestures(layer, camera, &editor);
        dial = new CropRotationDial(layer, camera, &editor);
        overlay = new CropAreaOverlay(layer, camera, &editor);
        // The widgets all fill the editor from its origin, so editor coordinates are also theirs.
        // Later siblings lie on top, which puts the overlay above the dial and the dial above the
        // gesture widget.
        for (QWidget* part : {static_cast<QWidget*>(gestures), static_cast<QWidget*>(dial),
                              static_cast<QWidget*>(overlay)}) {
            part->setGeometry(0, 0, 1000, 800);
        }
        editor.show();
    }

    // The mouse goes to the part under the press (the parts' masks decide), and stays with it
    // until the release, as the window system would deliver it.
    QWidget* pressed = nullptr;
    QPoint local(QPoint at) const { return pressed->mapFrom(&editor, at); }
    void press(QPoint at) {
        pressed = editor.childAt(at);
        // Without a widget under the point the editor itself takes the events, so the move and the
        // release that follow have a target.
        if (!pressed) {
            pressed = &editor;
        }
        QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, local(at));
    }
    void moveTo(QPoint at) { QTest::mouseMove(pressed, local(at)); }
    void release(QPoint at) {
        QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, local(at));
    }
    void drag(QPoint from, QPoint to) {
        press(from);
        // The stop halfway means that the result has to reflect the whole distance and not only
        // the last step: a drag of 100 pixels arrives as two moves of 50.
        moveTo(from + (to - from) / 2);
        moveTo(to);
        release(to);
    }
    // A move with a fractional position, to the widget that holds the mouse.
    void moveToExactly(QPointF at) {
        // Whole pixels would not do here: 36.128 pixels are 10 degrees on the dial, and rounded to
        // 36 they would give about 9.96.
        const QPointF inPart = pressed->mapFrom(&editor, at);
        QMouseEvent event(QEvent::MouseMove, inPart, pressed->mapToGlobal(inPart), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pressed, &event);
    }
    void tapDial(PointerKind kind, int movedBy) {
        if (kind == PointerKind::mouse) {
            press({500, 720});
            moveTo({500 + movedBy, 720});
            release({500 + movedBy, 720});
            return;
        }
        // The touch device is made once and shared by the calls that follow. Each statement below
        // sends its own event, because the temporary sequence delivers its points when it is
        // destroyed at the end of the statement.
        static QPointingDevice* screen = QTest::createTouchDevice();
        QTest::touchEvent(&editor, screen).press(0, {500, 720});
        QTest::touchEvent(&editor, screen).move(0, {500 + movedBy, 720});
        QTest::touchEvent(&editor, screen).release(0, {500 + movedBy, 720});
    }
    void native(Qt::NativeGestureType type, QPointF at, double value) {
        // The same point serves as local and as scene position, which holds because the gesture
        // widget starts at the editor's origin.
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  gestures->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(gestures, &event);
    }
    void ctrlWheel(QPointF at, int angle) {
        // An angle of 120 is one notch of an ordinary wheel. No scroll phase is given, so nothing
        // in the event marks the end of the gesture; a test has to let
        // GestureHost::kWheelGestureEnd pass.
        QWheelEvent event(at, gestures->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(gestures, &event);
    }
    double degrees() const { return layer.imageTransform().rotation * 180 / kPi; }
};

TEST(CropGestures, PinchScaleStopsAtTenTimesFillAndRubberBandsBelowIt) {
    struct Case {
        double factor;
        double expected;
    };
    // From 1 to 10 the factor passes unchanged, and 40 is cut to 10. Below 1 the picture gives way
    // less and less: 0.9 yields 0.9453, 0.5 yields 0.7332, and a factor of almost nothing still
    // leaves 0.4817. The expected values are rounded to four places, hence the tolerance of 1e-4.
    const Case cases[] = {{0.5, 0.7332}, {0.9, 0.9453}, {1e-9, 0.4817},
                          {2.0, 2.0},    {10.0, 10.0},  {40.0, 10.0}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_NEAR(CropGestures::limitedGestureScale(1.0, c.factor, 1.0, 4000), c.expected, 1e-4);
    }
    // At the limit itself the result must be exact, with no trace of the softening used below 1.
    EXPECT_EQ(CropGestures::limitedGestureScale(1.0, 10.0, 1.0, 4000), 10.0);
}

TEST(CropGestures, CtrlWheelZoomsAboutTheCursorAndRemembersTheChosenScale) {
    CropEditorSurface s;
    const QPointF cursor(300, 200);
    // The cursor lies over source pixel ((300 - 100) / 0.2, (200 - 50) / 0.2) = (1000, 750), away
    // from the picture's centre. Zooming about the centre would move another pixel under it, so
    // reading the point before and after tells the two apart.
    const QPointF underCursor = s.layer.viewportToSource(cursor, s.camera.value());
    s.ctrlWheel(cursor, 120);
    EXPECT_NEAR(s.layer.imageTransform().effectiveScale(), 1.1, 1e-9);
    const QPointF after = s.layer.viewportToSource(cursor, s.camera.value());
    EXPECT_NEAR(after.x(), underCursor.x(), 1e-6);
    EXPECT_NEAR(after.y(), underCursor.y(), 1e-6);
    // Once the wheel has been quiet long enough the gesture's factor is folded into the lasting
    // scale and the gesture scale returns to 1. The result is also kept as the floor that later
    // turns of the dial go back to.
    s.time.advance(GestureHost::kWheelGestureEnd);
    EXPECT_FALSE(s.layer.pinching());
    EXPECT_NEAR(s.layer.imageTransform().scale, 1.1, 1e-9);
    EXPECT_EQ(s.layer.imageTransform().gestureScale, 1.0);
    EXPECT_NEAR(*s.layer.rotationFloor(), 1.1, 1e-9);
}

TEST(CropGestures, TouchpadTurnOfAMirroredImageTurnsWithTheFingers) {
    CropEditorSurface s;
    s.layer.flipHorizontal();
    const QPointF at(500, 350);
    s.native(Qt::BeginNativeGesture, at, 0);
    // The event carries degrees, about 11.46 for 0.2 radians, while the model holds radians. On
    // the mirrored picture the model's angle takes the opposite sign to the fingers' turn.
    s.native(Qt::RotateNativeGesture, at, 0.2 * 180 / kPi);
    EXPECT_NEAR(s.layer.imageTransform().gestureRotation, -0.2, 1e-9);
    s.native(Qt::EndNativeGesture, at, 0);
    EXPECT_NEAR(s.layer.imageTransform().rotation, -0.2, 1e-9);
}

TEST(CropAreaOverlay, HandleDragsReshapeTheArea) {
    const QRectF bounds(0, 0, 1000, 800);
    struct Case {
        const char* name;
        Handle handle;
        QRectF area;
        QPointF delta;
        // The lock is height divided by width, so 16:9 is 0.5625; without a value both sides are
        // free.
        std::optional<double> lock;
        QRectF expected;
    };
    // With a locked corner the width decides: moving 30 right leaves 570, the height follows as
    // 570 × 1.0, and the top goes to 650 - 570 = 80 whatever the vertical movement. At 16:9 the
    // height is the shorter side and reaches 44 first, which leaves a width of 44 / 0.5625, about
    // 78.2. At the bounds only the dragged edge stops: the right one would reach 1400 and is held
    // at 1000, giving a width of 900.
    const Case cases[] = {
        {"free corner moves its two edges", Handle::topLeft, QRectF(100, 50, 600, 600),
         QPointF(30, 10), std::nullopt, QRectF(130, 60, 570, 590)},
        {"1:1 corner keeps right and bottom", Handle::topLeft, QRectF(100, 50, 600, 600),
         QPointF(30, 10), 1.0, QRectF(130, 80, 570, 570)},
        {"never narrower than 44", Handle::right, QRectF(100, 50, 600, 600), QPointF(-1000, 0),
         std::nullopt, QRectF(100, 50, 44, 600)},
        {"16:9 at its smallest", Handle::bottomRight, QRectF(100, 50, 800, 450), QPointF(-1000, 0),
         0.5625, QRectF(100, 50, 44 / 0.5625, 44)},
        {"right edge stops at the editor's edge", Handle::right, QRectF(100, 50, 800, 600),
         QPointF(500, 0), std::nullopt, QRectF(100, 50, 900, 600)},
        {"top edge stops at the editor's top", Handle::top, QRectF(100, 50, 800, 600),
         QPointF(0, -200), std::nullopt, QRectF(100, 0, 800, 650)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF got = CropAreaOverlay::dragged(c.handle, c.area, c.delta, c.lock, bounds);
        EXPECT_NEAR(got.left(), c.expected.left(), 1e-9);
        EXPECT_NEAR(got.top(), c.expected.top(), 1e-9);
        EXPECT_NEAR(got.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(got.height(), c.expected.height(), 1e-9);
    }
}

TEST(CropAreaOverlay, DraggedCornerReshapesTheCropAndConfirmsWhenIdle) {
    CropEditorSurface s;
    s.drag({100, 50}, {200, 150});
    // 100 view pixels are 500 frame pixels.
    EXPECT_EQ(s.layer.crop(), QRectF(500, 500, 3500, 2500));
    EXPECT_TRUE(s.layer.cropPending());
    EXPECT_FALSE(s.layer.draggingHandle());
    EXPECT_EQ(s.layer.backdropOpacity(), 0.0);
    // Letting go leaves the new crop pending with the backdrop hidden. It is the idle second after
    // the release that confirms it, once.
    s.time.advance(1000ms);
    EXPECT_EQ(s.layer.confirmTick().value(), 1);
}

TEST(CropAreaOverlay, BandBelowTheCropIsSharedBetweenHandleAndDial) {
    {
        CropEditorSurface s; // 20 px below the bottom edge: the bottom handle
        // The crop ends at y = 650 in the view, so this press is 20 pixels below it and the next
        // one 23. The border between the handle's reach and the dial's lies between the two.
        // Thirty view pixels up are 150 frame pixels.
        s.drag({500, 670}, {500, 640});
        EXPECT_NEAR(s.layer.crop().bottom(), 3000 - 150, 1e-9);
        EXPECT_EQ(s.layer.imageTransform().rotation, 0.0);
    }
    {
        CropEditorSurface s; // 23 px below: the dial
        s.drag({500, 673}, {440, 673});
        EXPECT_EQ(s.layer.crop(), QRectF(0, 0, 4000, 3000));
        EXPECT_GT(s.layer.imageTransform().rotation, 0.0);
    }
}

TEST(CropAreaOverlay, SecondHandleIsIgnoredAndItsLiftEndsNothing) {
    CropEditorSurface s;
    static QPointingDevice* screen = QTest::createTouchDevice();
    QTest::touchEvent(&s.editor, screen).press(0, {100, 50});
    QTest::touchEvent(&s.editor, screen).move(0, {140, 90});
    ASSERT_EQ(s.overlay->activeHandle(), Handle::topLeft);
    const QRectF afterFirst = s.layer.crop();
    // An event has to account for the finger already down, so the first one is reported as
    // stationary. The second lands on the opposite corner, which would change the crop at once if
    // it were accepted.
    QTest::touchEvent(&s.editor, screen).stationary(0).press(1, {900, 650});
    QTest::touchEvent(&s.editor, screen).stationary(0).move(1, {860, 610});
    EXPECT_EQ(s.layer.crop(), afterFirst);
    QTest::touchEvent(&s.editor, screen).stationary(0).release(1, {860, 610});
    EXPECT_EQ(s.overlay->activeHandle(), Handle::topLeft);
    EXPECT_TRUE(s.layer.draggingHandle());
    // The first finger must still steer the crop after the second has gone, which shows that the
    // lift neither ended the drag nor handed it over.
    QTest::touchEvent(&s.editor, screen).move(0, {150, 100});
    EXPECT_NE(s.layer.crop(), afterFirst);
    QTest::touchEvent(&s.editor, screen).release(0, {150, 100});
    EXPECT_FALSE(s.overlay->activeHandle());
    EXPECT_FALSE(s.layer.draggingHandle());
}

TEST(CropAreaOverlay, NothingBeforeTheCameraIsLaidOut) {
    CropEditorSurface s;
    // A matrix of zeros stands for a camera that has no size yet. It cannot be inverted, so there
    // is neither an area to grab nor a band for the dial, and the drag below leaves crop and
    // confirmation count alone.
    s.camera.setValue(QTransform(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(cropAreaInView(s.layer, s.camera.value()));
    EXPECT_TRUE(s.dial->band().isEmpty());
    s.drag({100, 50}, {200, 150}); // where the corner would be
    EXPECT_EQ(s.layer.crop(), QRectF(0, 0, 4000, 3000));
    EXPECT_EQ(s.layer.confirmTick().value(), 0);
}

TEST(CropRotationDial, DragTurnsAndTheScaleFollowsTheNeedle) {
    CropEditorSurface s;
    s.press({500, 720});
    ASSERT_EQ(s.pressed, s.dial);
    s.moveToExactly({500 + 36.128315516282616, 720});
    EXPECT_NEAR(s.degrees(), -10.0, 1e-9);
    EXPECT_TRUE(s.layer.turningDial());
    EXPECT_EQ(s.layer.gridOpacity(), 0.0); // fades in on the next frames
    // The dot labelled -10 sits at the needle, on the crop's centre line.
    bool found = false;
    // The rectangle is the 1000 × 800 view in frame pixels: it starts at (0 - 100) / 0.2 = -500
    // and (0 - 50) / 0.2 = -250. The last argument, 5.0, is the number of frame pixels to one view
    // pixel.
    for (const CropDialMark& mark : cropDialMarks(s.layer.crop(), QRectF(-500, -250, 5000, 4000),
                                                  s.layer.imageTransform().rotation, 5.0)) {
        if (mark.label == "-10") {
            found = true;
            EXPECT_NEAR(mark.position.x(), s.layer.crop().center().x(), 1e-6);
        }
    }
    EXPECT_TRUE(found);
    s.moveToExactly({500, 720});
    EXPECT_NEAR(s.degrees(), 0.0, 1e-9);
    s.release({500, 720});
    EXPECT_FALSE(s.layer.turningDial());
}

TEST(CropRotationDial, SlopDependsOnThePointer) {
    {
        CropEditorSurface s;
        s.tapDial(PointerKind::touch, 10);
        EXPECT_EQ(s.layer.imageTransform().rotation, 0.0);
    }
    {
        CropEditorSurface s;
        s.tapDial(PointerKind::mouse, 2);
        // The two pixels count in full, about 0.55 degrees, so nothing is deducted for a
        // threshold. A finger moving 10 pixels is still taken as a tap.
        EXPECT_NEAR(s.degrees(), -2 / CropRotationDial::kPixelsPerDegree, 1e-9);
    }
}

TEST(CropRotationDial, DoubleTapWithin300MsSpinsBackToUpright) {
    struct Case {
        std::chrono::milliseconds gap;
        bool resets;
    };
    for (const Case c : {Case{250ms, true}, Case{400ms, false}}) {
        SCOPED_TRACE(c.gap.count());
        CropEditorSurface s;
        // The turn of 0.3 is what the second tap can undo. If the taps come too far apart it has
        // to stay exactly as it was, so a tap may not nudge the angle either.
        s.layer.rotateCovered(0.3, 1.0);
        s.tapDial(PointerKind::touch, 0);
        s.time.advance(c.gap);
        s.tapDial(PointerKind::touch, 0);
        EXPECT_EQ(s.layer.imageTransform().rotation, c.resets ? 0.0 : 0.3);
    }
}

TEST(CropRotationDial, AFingerOnTheDialBlocksPinchAndHandles) {
    CropEditorSurface s;
    s.press({500, 720});
    ASSERT_TRUE(s.layer.turningDial());
    s.ctrlWheel({300, 200}, 120);
    EXPECT_EQ(s.layer.imageTransform(), UserTransform());
    EXPECT_FALSE(s.layer.pinching());
    s.time.advance(GestureHost::kWheelGestureEnd);
    s.release({500, 720});

    // The flag is set directly because the fixture follows one pressed widget at a time and cannot
    // hold the dial while it drags a corner.
    s.layer.setTurningDial(true); // as a finger resting on the dial would
    s.drag({100, 50}, {200, 150});
    EXPECT_EQ(s.layer.crop(), QRectF(0, 0, 4000, 3000));
    EXPECT_FALSE(s.layer.draggingHandle());
}

// Only a sliver of the dial's circle shows under the crop; every dot and label in that sliver is
// painted, at any turn, including those cut by the band's edges.
TEST(CropRotationDial, PaintsEveryDotAndLabelInItsBand) {
    ScopedMediaHost host;
    const QRectF crop(0, 0, 4000, 3000);
    const QTransform camera = QTransform::fromTranslate(100, 50).scale(0.2, 0.2);
    const QRectF visible(-500, -250, 5000, 4000); // the whole 1000 × 800 canvas
    const QRect band(0, 650, 1000, 150);
    QFont font = MediaHost::current().body();
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    for (const double angle : {0.0, 0.12, -0.61, 1.3, 3.0}) {
        SCOPED_TRACE(angle);
        QImage canvas(1000, 800, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            painter.setRenderHints(QPainter::Antialiasing);
            painter.setTransform(camera);
            paintCropRotationDial(painter, crop, visible, angle, 5.0);
        }
        // The circle's radius is 2500, half the crop's diagonal of 5000, and its lowest point lies
        // 42 view pixels below the crop. That puts the centre at (2000, 710) in the frame, which
        // is (500, 192) in the view.
        const QPointF centre = camera.map(QPointF(2000, 3000 + 42 * 5.0 - 2500));
        // The brightest pixel of the square of `radius` pixels either side of `at`.
        const auto brightest = [&canvas](QPoint at, int radius) {
            int lit = 0;
            for (int y = at.y() - radius; y <= at.y() + radius; ++y) {
                for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
                    lit = std::max(lit, qRed(canvas.pixel(x, y)));
                }
            }
            return lit;
        };
        int dots = 0;
        for (const CropDialMark& mark : cropDialMarks(crop, visible, angle, 5.0)) {
            const QPointF at = camera.map(mark.position);
            // The inset keeps the searched square inside the canvas, since reading a pixel outside
            // an image is not valid. The label check further down needs a wider margin for its
            // radius of 3.
            if (band.adjusted(2, 2, -2, -2).contains(at.toPoint())) {
                ++dots;
                EXPECT_GT(brightest(at.toPoint(), 1), 100) << at.x() << "," << at.y();
            }
            if (mark.label.isEmpty()) {
                continue;
            }
            // The label stands towards the circle's centre from its dot.
            const QPointF inward = centre - at;
            // The offset is a unit vector towards the centre, stretched to half the text's height
            // plus 4 pixels.
            const QPointF label =
                at + inward * ((metrics.height() / 2 + 4) / std::hypot(inward.x(), inward.y()));
            if (!band.adjusted(3, 7, -3, -3).contains(label.toPoint())) {
                continue;
            }
            EXPECT_GT(brightest(label.toPoint(), 3), 100) << "label " << mark.label.toStdString();
        }
        // Marks outside the band are skipped, so without this count a dial that yielded no marks
        // would pass.
        EXPECT_GT(dots, 10);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
