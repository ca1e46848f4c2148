/*
 * Tests the smaller media pieces: items, the stack of hidden slots, drag to dismiss, press
 * feedback, painters, the odometer and the commands bar. Widgets get Qt mouse and touch events,
 * and animations advance on FakeTime frames. Painters draw on a transparent image whose pixels are
 * then probed at computed points. HiddenMediaController is one shared instance, so the tests that
 * take slots give them back before they end. Where a media host is needed, a ScopedMediaHost
 * supplies it for the rest of that scope.
 */
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "tests/vexo/src/navi/test_screens.h"
#include "tests/vexo/src/ui/pointer_input.h"
#include "vexo/src/media/count_odometer.h"
#include "vexo/src/media/design.h"
#include "vexo/src/media/dismiss_carrier.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/touch.h"
#include "vexo/src/media/video_painters.h"
#include "vexo/src/media/x_media.h"

#include <QPainter>
#include <QPointingDevice>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using tovik::test::FakeTime;
using tovik::test::ScopedMediaHost;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// ---- items ----

TEST(MediaItems, NamesKindsAndIdentity) {
    // After the path come the bookmark, the name and the flag for a temporary copy. The empty name
    // is turned into none, so callers have one case to test.
    const ImageMedia dropped("/tmp/drop.png", QByteArray("bookmark"), QString(""), true);
    EXPECT_FALSE(dropped.name().has_value()) << "an empty name is no name";
    EXPECT_EQ(dropped.bookmark(), QByteArray("bookmark"));
    EXPECT_TRUE(dropped.isTemporaryCopy());
    const VideoMedia named("/tmp/clip.mp4", std::nullopt, QString("clip.mp4"));
    EXPECT_EQ(named.name(), QString("clip.mp4"));
    EXPECT_FALSE(named.isTemporaryCopy());

    // Pointers are compared here, so equality means the same object and not the same path.
    const XMediaPtr first = std::make_shared<ImageMedia>("/tmp/same.png");
    const XMediaPtr second = std::make_shared<ImageMedia>("/tmp/same.png");
    EXPECT_NE(first, second) << "two items of one file are two items";
    EXPECT_NE(dynamic_cast<const ImageMedia*>(first.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const VideoMedia*>(first.get()), nullptr);
}

TEST(MediaItems, PushNeedsAHostAndItsRouter) {
    tovik::test::EventLog log;
    auto screen = std::make_shared<tovik::test::TestScreen>("camera", &log);
    // These checks have to come before the ScopedMediaHost, which supplies the host they expect to
    // be absent.
    EXPECT_THROW(MediaScreenPush::push(screen), std::logic_error) << "no host";
    EXPECT_THROW(colors(), std::logic_error);
    ScopedMediaHost scoped;
    // Having a host isn't enough: push also needs a router from it, and this one has none.
    EXPECT_THROW(MediaScreenPush::push(screen), std::logic_error) << "a host without a router";
    EXPECT_EQ(mediaFontFamily(), scoped.host.family());
    EXPECT_EQ(colors().onMedia(), scoped.host.onMedia());
}

// ---- hidden slots ----

TEST(HiddenMediaController, OnlyTheNewestSlotHides) {
    // Shared by the whole test program, so a slot left behind here would still hide its media in
    // later tests.
    HiddenMediaController& controller = HiddenMediaController::instance();
    int notified = 0;
    auto stop = subscribe(controller, [&] { ++notified; });
    struct Step {
        const char* name;
        std::function<void()> act;
        std::optional<QString> hidden;
        int notifications;
    };
    std::shared_ptr<HideSlot> a;
    std::shared_ptr<HideSlot> b;
    std::shared_ptr<HideSlot> none;
    // The steps run in order and build on the slots of the earlier ones. The newest slot alone
    // decides what is hidden: the first slot is changed from "A" to "C" under B without a notice,
    // and takes effect when B is released. A slot for nothing also counts, so nothing is hidden
    // then although the slot for "C" is still held.
    const Step steps[] = {
        {"A", [&] { a = controller.acquire(QString("A")); }, QString("A"), 1},
        {"then B hides B", [&] { b = controller.acquire(QString("B")); }, QString("B"), 1},
        {"updating B to B is silent", [&] { controller.update(b, QString("B")); }, QString("B"), 0},
        {"updating the older A is silent", [&] { controller.update(a, QString("C")); },
         QString("B"), 0},
        {"releasing B re-hides A", [&] { controller.release(b); }, QString("C"), 1},
        {"releasing B again does nothing", [&] { controller.release(b); }, QString("C"), 0},
        {"a slot for nothing", [&] { none = controller.acquire(std::nullopt); }, std::nullopt, 1},
        {"B over it", [&] { b = controller.acquire(QString("B")); }, QString("B"), 1},
        {"releasing the older slot first is silent", [&] { controller.release(a); }, QString("B"),
         0},
        {"releasing the rest",
         [&] {
             // Releasing B brings the slot for nothing to the top, which is one change; releasing
             // that one goes from nothing to nothing and stays silent.
             controller.release(b);
             controller.release(none);
         },
         std::nullopt, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        notified = 0;
        step.act();
        EXPECT_EQ(controller.hidden(), step.hidden);
        EXPECT_EQ(notified, step.notifications);
        if (step.hidden) {
            EXPECT_TRUE(controller.isHidden(step.hidden));
        }
    }
    // Even with a slot for nothing on top, an absent id doesn't match it, or media without an id
    // would vanish.
    none = controller.acquire(std::nullopt);
    EXPECT_FALSE(controller.isHidden(std::nullopt)) << "absent is never hidden";
    controller.release(none);
    stop();
}

TEST(HiddenMedia, HiddenThumbnailKeepsItsSizeAndLetsClicksThrough) {
    QWidget page;
    page.resize(300, 200);
    int pagePresses = 0;
    GestureArea pageArea(page);
    pageArea.onPointer = [&](const PointerEvent& e) { pagePresses += e.isStart() ? 1 : 0; };
    auto* thumbnail = new QWidget;
    thumbnail->setFixedSize(120, 80);
    GestureArea thumbArea(*thumbnail);
    int thumbPresses = 0;
    thumbArea.onPointer = [&](const PointerEvent& e) { thumbPresses += e.isStart() ? 1 : 0; };
    auto* hidden = new HiddenMedia({QString("m1:f1"), std::nullopt}, thumbnail, &page);
    hidden->move(10, 10);
    page.show();
    hidden->adjustSize();
    // Measured while visible, to be compared with the size once hidden: a layout around it must
    // not shift.
    const QSize shown = hidden->size();

    // Through the window, which delivers to whatever is under the pointer.
    tovik::test::Pointer pointer(page);
    // The thumbnail spans (10, 10) to (130, 90) in the page, so this point is over it both times.
    pointer.click({30, 30});
    EXPECT_EQ(thumbPresses, 1);
    EXPECT_EQ(pagePresses, 1) << "the page's area is an ancestor and takes part";

    auto slot = HiddenMediaController::instance().acquire(QString("m1:f1"));
    EXPECT_TRUE(hidden->isMediaHidden());
    EXPECT_FALSE(thumbnail->isVisible());
    hidden->adjustSize();
    EXPECT_EQ(hidden->size(), shown);
    pointer.click({30, 30});
    EXPECT_EQ(thumbPresses, 1);
    EXPECT_EQ(pagePresses, 2);

    // The slot for "m1:f1" is still held; the widget shows again because its ids no longer contain
    // it.
    hidden->setIds({QString("m2:f1")});
    EXPECT_FALSE(hidden->isMediaHidden()) << "a new id list shows it at once";
    EXPECT_TRUE(thumbnail->isVisible());
    HiddenMediaController::instance().release(slot);
}

// ---- drag to dismiss ----

struct Carrier {
    FakeTime time;
    ValueEmitter<double> offset{0.0};
    ValueEmitter<bool> blocked{false};
    int dismissed = 0;
    QWidget window;
    // The window is its parent and deletes it. offset and blocked are declared earlier and so
    // outlive the carrier that was given them.
    DismissCarrier* carrier = new DismissCarrier(
        new QWidget, offset, blocked, [this] { ++dismissed; }, &window);
    Carrier() {
        // The height of 400 puts the quarter that dismisses at 100 px.
        window.resize(300, 400);
        carrier->resize(300, 400);
        window.show();
    }
    // Runs frames until the page rests; every offset it passes.
    std::vector<double> settle() {
        std::vector<double> seen;
        // Stops after 200 frames, so a spring that doesn't come to rest fails a check instead of
        // hanging the test.
        for (int i = 0; i < 200 && carrier->isSettling(); ++i) {
            time.frame();
            seen.push_back(carrier->offset());
        }
        return seen;
    }
};

TEST(DismissCarrier, ReleaseDismissesOnAFlingOrPastAQuarterElseSpringsBack) {
    struct Case {
        const char* name;
        double drag;
        double velocity;
        bool dismisses;
    };
    // Both limits are strict and ignore direction: 1001 px/s dismisses and 1000 doesn't, 101 px
    // dismisses and 100 doesn't. One of the two is enough, as the fling after 1 px shows.
    const Case cases[] = {
        {"fling of 1001 px/s after 1 px", 1, 1001, true},
        {"fling of 1001 px/s upwards", -1, -1001, true},
        {"1000 px/s is no fling", 1, 1000, false},
        {"slow release at exactly a quarter", 100, 0, false},
        {"slow release a pixel further", 101, 0, true},
        {"slow release a pixel further up", -101, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Carrier page;
        page.carrier->applyExternalDrag(c.drag);
        EXPECT_EQ(page.offset.value(), c.drag);
        page.carrier->commitExternalDragEnd(c.velocity);
        EXPECT_EQ(page.dismissed, c.dismisses ? 1 : 0);
        page.settle();
        EXPECT_EQ(page.offset.value(), c.dismisses ? c.drag : 0.0)
            << "a dismissed page stays where the finger left it";
    }
}

TEST(DismissCarrier, MouseDragFollowsAndSidewaysFirstLeavesThePageStill) {
    for (const bool sideways : {false, true}) {
        SCOPED_TRACE(sideways ? "6 px sideways first" : "straight down");
        Carrier page;
        QTest::mousePress(page.carrier, Qt::LeftButton, Qt::NoModifier, {150, 100});
        page.time.advance(20ms);
        // The first clear movement settles the direction. After 6 px sideways the later 60 px down
        // are ignored; after 5 px down the page follows, with the offset measured from the press,
        // 160 - 100 = 60.
        QTest::mouseMove(page.carrier, sideways ? QPoint(156, 100) : QPoint(150, 105));
        page.time.advance(20ms);
        QTest::mouseMove(page.carrier, {sideways ? 156 : 150, 160});
        EXPECT_EQ(page.offset.value(), sideways ? 0.0 : 60.0);
        // 60 px is short of the quarter, so speed alone could dismiss now; the pause takes that
        // away.
        page.time.advance(300ms); // a rest: no fling
        QTest::mouseRelease(page.carrier, Qt::LeftButton, Qt::NoModifier,
                            {sideways ? 156 : 150, 160});
        EXPECT_EQ(page.dismissed, 0);
    }
}

TEST(DismissCarrier, ASecondFingerOrBlockedEndsTheDragAndSpringsBack) {
    {
        Carrier page;
        static QPointingDevice* screen = QTest::createTouchDevice();
        // QTest sends a touch event when the temporary sequence is destroyed, so one statement
        // makes one event.
        QTest::touchEvent(page.carrier, screen).press(0, {150, 100});
        QTest::touchEvent(page.carrier, screen).move(0, {150, 160});
        ASSERT_EQ(page.offset.value(), 60.0);
        QTest::touchEvent(page.carrier, screen).stationary(0).press(1, {100, 200});
        EXPECT_FALSE(page.carrier->isDragging());
        // The first finger goes on to 120 px, past the quarter, but the second one has ended the
        // drag: the page springs back and isn't dismissed.
        QTest::touchEvent(page.carrier, screen).move(0, {150, 220}).stationary(1);
        page.settle();
        EXPECT_EQ(page.offset.value(), 0.0) << "two fingers moved the page";
        QTest::touchEvent(page.carrier, screen).release(0, {150, 220}).release(1, {100, 200});
        EXPECT_EQ(page.carrier->pointersDown(), 0);
        EXPECT_EQ(page.dismissed, 0);
    }
    {
        Carrier page;
        QTest::mousePress(page.carrier, Qt::LeftButton, Qt::NoModifier, {150, 100});
        QTest::mouseMove(page.carrier, {150, 150});
        ASSERT_EQ(page.offset.value(), 50.0);
        // Blocking works in the middle of a drag too: the move to 150 px that follows is past the
        // quarter and still has no effect.
        page.blocked.setValue(true);
        QTest::mouseMove(page.carrier, {150, 250});
        page.settle();
        EXPECT_EQ(page.offset.value(), 0.0);
        QTest::mouseRelease(page.carrier, Qt::LeftButton, Qt::NoModifier, {150, 250});
        QTest::mousePress(page.carrier, Qt::LeftButton, Qt::NoModifier, {150, 100});
        QTest::mouseMove(page.carrier, {150, 200});
        QTest::mouseRelease(page.carrier, Qt::LeftButton, Qt::NoModifier, {150, 200});
        EXPECT_EQ(page.offset.value(), 0.0) << "dragged while blocked";
        EXPECT_EQ(page.dismissed, 0);
    }
}

TEST(DismissCarrier, TheSpringNeverCrossesTheRest) {
    // Released 10 px down while moving up fast (but below a fling): the overdamped spring
    // alone would swing past the rest once.
    const SpringSimulation free(DismissCarrier::spring(), 10, 0, -900);
    // Samples the unlimited spring at each millisecond of one second, to prove that these numbers
    // do cross zero; without that the checks on the page would pass for nothing.
    bool freeCrosses = false;
    for (double t = 0; t < 1; t += 0.001) {
        freeCrosses = freeCrosses || free.x(t) < 0;
    }
    ASSERT_TRUE(freeCrosses);
    Carrier page;
    page.carrier->applyExternalDrag(10);
    // 900 px/s upwards is under the fling limit and 10 px is under the quarter, so the page
    // springs back.
    page.carrier->commitExternalDragEnd(-900);
    const std::vector<double> path = page.settle();
    ASSERT_FALSE(path.empty());
    for (const double offset : path) {
        EXPECT_GE(offset, 0.0);
    }
    EXPECT_EQ(page.offset.value(), 0.0);
    EXPECT_FALSE(page.carrier->isSettling());
}

// ---- press feedback ----

TEST(Touch, DimsWhilePressedOnlyWithAnAction) {
    FakeTime time;
    QWidget window;
    auto* touch = new Touch(new QWidget, &window);
    touch->resize(48, 48);
    touch->setPressedOpacity(0.5);
    window.show();
    QTest::mousePress(touch, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_FALSE(touch->isPressed()) << "no action, no feedback";
    QTest::mouseRelease(touch, Qt::LeftButton, Qt::NoModifier, {10, 10});

    int taps = 0;
    touch->setOnTap([&] { ++taps; });
    QTest::mousePress(touch, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_TRUE(touch->isPressed());
    // The press animation starts counting at this frame; 95 ms later it is half way from 1 to 0.5,
    // at 0.75.
    time.frame();
    time.frame(95ms);
    EXPECT_NEAR(touch->childOpacity(), 0.75, 1e-9) << "linear over 190 ms";
    time.frame(95ms);
    EXPECT_EQ(touch->childOpacity(), 0.5);
    QTest::mouseRelease(touch, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(touch->isPressed());
    EXPECT_EQ(touch->scaleDelta(), 0.0);
    time.frame();
    time.frame(190ms);
    EXPECT_EQ(touch->childOpacity(), 1.0);

    int longPresses = 0;
    touch->setOnLongPress([&] { ++longPresses; });
    // A right click takes the long press action at once and doesn't count as a tap.
    QTest::mouseClick(touch, Qt::RightButton, Qt::NoModifier, {10, 10});
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(taps, 1);
}

// ---- painters ----

QImage painted(const std::function<void(QPainter&, QSizeF)>& paint, QSize size = {40, 40}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Transparent to begin with, so the alpha of a pixel tells whether the painter reached it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(size));
    return image;
}

bool inked(const QImage& image, QPointF at) {
    // An alpha above about half counts as ink, which leaves out faint antialiased edges. The point
    // is rounded to a pixel: (30.78, 9.22) reads (31, 9).
    return qAlpha(image.pixel(at.toPoint())) > 128;
}

TEST(VideoPainters, GlyphsSitWhereTheirGeometrySays) {
    const QImage play =
        painted([](QPainter& p, QSizeF s) { PlayTrianglePainter{Qt::white}.paint(p, s); });
    // x0 = (40 - 15) / 2 + 1.5 = 14, y0 = 11: the left edge at 14, the tip at (29, 20).
    EXPECT_FALSE(inked(play, {13, 20}));
    EXPECT_TRUE(inked(play, {15, 20}));
    EXPECT_TRUE(inked(play, {27, 20}));
    EXPECT_FALSE(inked(play, {30, 20}));
    EXPECT_FALSE(inked(play, {15, 9}));

    const QImage pause =
        painted([](QPainter& p, QSizeF s) { PauseBarsPainter{Qt::white}.paint(p, s); });
    // x0 = 13.25: bars over 13.25..17.75 and 22.25..26.75, rows 11..29.
    EXPECT_TRUE(inked(pause, {15, 20}));
    EXPECT_FALSE(inked(pause, {20, 20}));
    EXPECT_TRUE(inked(pause, {24, 20}));
    EXPECT_FALSE(inked(pause, {28, 20}));
    EXPECT_FALSE(inked(pause, {15, 9}));
}

TEST(VideoPainters, RingDrawsItsShareOfTheCircle) {
    // Radius 20 - 4.75 = 15.25 about (20, 20): top, right, bottom and left of the circle.
    const QPointF top(20, 4.75), right(35.25, 20), bottom(20, 35.25), left(4.75, 20);
    struct Case {
        const char* name;
        RadialRingPainter ring;
        std::vector<QPointF> on;
        std::vector<QPointF> off;
    };
    // The ring's last two values are a turn in radians and a progress, where none means a spinner.
    // (30.78, 9.22) is the middle of the first quarter clockwise: 15.25 * sin 45° = 10.78 to the
    // right of the centre and as far above it. Half a turn moves it to (9.22, 30.78).
    const Case cases[] = {
        {"progress 1.5 is a full circle",
         {Qt::white, 2.25, 0, 1.5},
         {top, right, bottom, left},
         {}},
        {"a quarter from the top",
         {Qt::white, 2.25, 0, 0.25},
         {QPointF(30.78, 9.22)},
         {bottom, left}},
        {"a spinner at rest starts at the top",
         {Qt::white, 2.25, 0, std::nullopt},
         {QPointF(30.78, 9.22)},
         {bottom, left}},
        {"a spinner turned half way",
         {Qt::white, 2.25, 3.14159265, std::nullopt},
         {QPointF(9.22, 30.78)},
         {top, right}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = painted([&](QPainter& p, QSizeF s) { c.ring.paint(p, s); });
        for (const QPointF& at : c.on) {
            EXPECT_TRUE(inked(image, at)) << at.x() << "," << at.y();
        }
        for (const QPointF& at : c.off) {
            EXPECT_FALSE(inked(image, at)) << at.x() << "," << at.y();
        }
    }
    const QImage none = painted([](QPainter& p, QSizeF s) {
        RadialRingPainter{Qt::white, 2.25, 0, -0.1}.paint(p, s);
    });
    QImage empty(40, 40, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(none, empty) << "progress below zero draws nothing";
    EXPECT_TRUE(
        (RadialRingPainter{Qt::white, 2.25, 0, 0.5}.shouldRepaint({Qt::white, 2.25, 0, 0.6})));
    EXPECT_FALSE(
        (RadialRingPainter{Qt::white, 2.25, 0, 0.5}.shouldRepaint({Qt::white, 2.25, 0, 0.5})));
}

// ---- odometer ----

std::string shown(const CountOdometer& odometer) {
    // Writes the digits from the left, with the one being replaced in brackets: "10(9)" is a still
    // 1 and a 0 rolling in over a 9.
    std::string out;
    for (const auto& digit : odometer.digits()) {
        out += digit.digit.toLatin1();
        if (digit.previous) {
            out += std::string("(") + digit.previous->toLatin1() + ")";
        }
    }
    return out;
}

TEST(CountOdometer, ChangedDigitsRollNewOnesShowAtOnce) {
    FakeTime time;
    CountOdometer odometer(9);
    EXPECT_FALSE(odometer.isAnimating());
    const double oneDigit = odometer.currentWidth();

    // Digits are matched from the right: the 9 and the 0 share the units, and the 1 has no
    // predecessor to roll from.
    odometer.setValue(10);
    EXPECT_EQ(shown(odometer), "10(9)") << "the tens show at once, the units roll from 9";
    time.frame();
    time.frame(150ms);
    const auto mid = odometer.digits();
    EXPECT_EQ(mid[0].progress, 1.0);
    // Half of the 300 ms has passed and the units are more than half way, so the roll runs ahead
    // of the clock.
    EXPECT_GT(mid[1].progress, 0.5);
    EXPECT_LT(mid[1].progress, 1.0);
    EXPECT_GT(odometer.currentWidth(), oneDigit);
    EXPECT_LT(odometer.currentWidth(), odometer.contentWidth());
    time.frame(150ms);
    EXPECT_EQ(shown(odometer), "10");
    EXPECT_FALSE(odometer.isAnimating());
    EXPECT_EQ(odometer.currentWidth(), odometer.contentWidth());

    odometer.setValue(9);
    EXPECT_EQ(shown(odometer), "9(0)") << "the tens leave, the units roll from 0";
    EXPECT_TRUE(odometer.isAnimating());
    time.frame();
    time.frame(300ms);
    EXPECT_EQ(odometer.currentWidth(), oneDigit);

    odometer.setValue(9);
    EXPECT_FALSE(odometer.isAnimating()) << "the same value starts nothing";
}

// ---- commands bar ----

TEST(MediaCommandsBar, CommandsWithoutActionsAreDimmedAndDeaf) {
    FakeTime time;
    ScopedMediaHost scoped;
    int crops = 0;
    // The second argument is empty, so just the crop has an action.
    MediaCommandsBar bar([&] { ++crops; }, {});
    bar.resize(360, 64);
    bar.show();
    EXPECT_EQ(bar.glyph(MediaGlyph::crop).glyphOpacity(), 1.0);
    EXPECT_EQ(bar.glyph(MediaGlyph::draw).glyphOpacity(), 0.35);
    EXPECT_EQ(bar.glyph(MediaGlyph::plusMinus).glyphOpacity(), 0.35);
    Touch& plusMinus = bar.command(MediaGlyph::plusMinus);
    QTest::mousePress(&plusMinus, Qt::LeftButton, Qt::NoModifier, {20, 20});
    EXPECT_FALSE(plusMinus.isPressed());
    QTest::mouseRelease(&plusMinus, Qt::LeftButton, Qt::NoModifier, {20, 20});
    Touch& crop = bar.command(MediaGlyph::crop);
    QTest::mouseClick(&crop, Qt::LeftButton, Qt::NoModifier, {20, 20});
    EXPECT_EQ(crops, 1);
    EXPECT_EQ(crop.size(), QSize(48, 48)) << "24 px glyph with 12 px padding";
    const int cropX = crop.geometry().center().x();
    const int drawX = bar.command(MediaGlyph::draw).geometry().center().x();
    const int plusX = plusMinus.geometry().center().x();
    EXPECT_NEAR(drawX - cropX, plusX - drawX, 1);
    // QRect::right() is the last column inside, one less than left + width, hence the extra 1.
    const int gap = bar.command(MediaGlyph::draw).geometry().left() - crop.geometry().right() - 1;
    // The crop begins two gaps after the first 12 px: with gaps of 32 it would be at 76. A
    // rounding of the gap counts twice here, so the tolerance is 2.
    EXPECT_NEAR(crop.geometry().left() - 12, 2 * gap, 2) << "the empty ends stand for a gap each";
}

} // namespace TOVIK_UNITY_ID
} // namespace
