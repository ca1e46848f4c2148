#include "tests/support/fake_time.h"
#include "vexo/src/window/x_keyboard.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using tovik::test::FakeTime;
using vexo::KeyboardFunctions;
using vexo::XKeyboard;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// What a host that exports the keyboard functions reports.
struct FakeHost {
    double height = 0;
    std::int32_t generation = 0;
    double target = 0;
    double duration = 0; // seconds
    std::int32_t tracking = 0;
    double system = 0;
    std::vector<double> enabled;
    int disabled = 0;

    KeyboardFunctions functions() {
        KeyboardFunctions f;
        f.height = [this] { return height; };
        f.animationGeneration = [this] { return generation; };
        f.animationTarget = [this] { return target; };
        f.animationDuration = [this] { return duration; };
        f.isTracking = [this] { return tracking; };
        f.systemHeight = [this] { return system; };
        f.enableInteractiveDismiss = [this](double value) { enabled.push_back(value); };
        f.disableInteractiveDismiss = [this] { ++disabled; };
        return f;
    }
    // The host starts an animation to `to` over `seconds`.
    void animate(double to, double seconds) {
        ++generation;
        target = to;
        duration = seconds;
    }
};

TEST(XKeyboard, WithoutTheHostsFunctionsItStaysInert) {
    FakeTime time;
    XKeyboard keyboard(KeyboardFunctions{});
    int notified = 0;
    auto stop = vexo::subscribe(keyboard, [&] { ++notified; });
    keyboard.scheduleFrame();
    for (int i = 0; i < 5; ++i) {
        time.frame();
    }
    EXPECT_EQ(keyboard.height(), 0);
    EXPECT_EQ(keyboard.systemHeight(), 0);
    EXPECT_FALSE(keyboard.isTracking());
    EXPECT_FALSE(time.wantsFrames());
    EXPECT_EQ(notified, 0);
    keyboard.enableInteractiveDismiss(80); // does nothing, fails nothing
    keyboard.disableInteractiveDismiss();
}

TEST(XKeyboard, AnAnimationWithoutDurationJumpsToItsTargetSnappedToDevicePixels) {
    FakeTime time;
    FakeHost host;
    XKeyboard keyboard(host.functions(), [] { return 2.0; });
    host.animate(300.26, 0);
    host.height = 300.26;
    time.frame();
    EXPECT_EQ(keyboard.height(), 300.5);
    EXPECT_TRUE(time.wantsFrames()); // polls while the keyboard is up
}

TEST(XKeyboard, PredictionNeverRunsAheadOfTheNativeReading) {
    FakeTime time;
    FakeHost host;
    XKeyboard keyboard(host.functions());
    // Opening, with a host that lags behind the default curve but arrives in time.
    host.animate(300, 0.25);
    for (int i = 0; i <= 20; ++i) {
        host.height = std::min(300.0, i * 22.0);
        time.frame();
        EXPECT_LE(keyboard.height(), std::round(host.height)) << i;
    }
    EXPECT_EQ(keyboard.height(), 300); // exactly the target at the end
    // Afterwards, overshoots of at most 1 px are held at the target; larger ones show.
    host.height = 300.8;
    time.frame();
    EXPECT_EQ(keyboard.height(), 300);
    host.height = 304;
    time.frame();
    EXPECT_EQ(keyboard.height(), 304);

    // Closing, with a host that is slower than the curve: never below the native reading.
    host.animate(0, 0.25);
    double previous = keyboard.height();
    for (int i = 0; i <= 20; ++i) {
        host.height = std::max(0.0, 304 - i * 10.0);
        time.frame();
        const double floor = std::min(std::clamp(host.height, 0.0, 304.0), previous);
        EXPECT_GE(keyboard.height(), std::round(floor) - 0.5) << i;
        previous = keyboard.height();
    }
}

TEST(XKeyboard, ClampPredictionTable) {
    struct Case {
        double from, to, current, predicted, native, expected;
    };
    for (const Case& c : {
             Case{0, 300, 100, 150, 120, 120}, // opening: held to the native reading
             Case{0, 300, 100, 110, 120, 110}, // opening, behind: the prediction
             Case{300, 0, 200, 150, 180, 180}, // closing: not below the native reading
             Case{300, 0, 170, 150, 180, 170}, // ... nor below where it already is
             Case{300, 0, 200, 150, 400, 200}, // native beyond the start: clamped into range
             Case{300, 0, 200, 190, 180, 190}, // closing, behind: the prediction
         }) {
        EXPECT_EQ(XKeyboard::clampPrediction(c.from, c.to, c.current, c.predicted, c.native),
                  c.expected)
            << c.from << "->" << c.to << " predicted " << c.predicted << " native " << c.native;
    }
}

// Runs one opening or closing animation that the host plays along `curve` (time fraction ->
// progress fraction), 60 frames a second.
void play(FakeTime& time, FakeHost& host, double from, double to, double seconds,
          double (*curve)(double)) {
    host.animate(to, seconds);
    const int frames = static_cast<int>(seconds * 60) + 3;
    for (int i = 0; i <= frames; ++i) {
        const double t = std::min(1.0, i / (seconds * 60));
        host.height = from + (to - from) * curve(t);
        time.frame();
    }
}

double linearSlide(double t) {
    return t;
}

TEST(XKeyboard, LearnsOnlyFromTheSecondQualifyingAnimation) {
    FakeTime time;
    FakeHost host;
    XKeyboard keyboard(host.functions());
    const XKeyboard::Curve defaults = keyboard.samples();
    play(time, host, 0, 300, 0.4, linearSlide);
    EXPECT_EQ(keyboard.adaptCount(), 1); // warm-up only
    EXPECT_EQ(keyboard.samples(), defaults);
    EXPECT_EQ(keyboard.headStart(), 0.016);
    play(time, host, 300, 0, 0.4, linearSlide);
    EXPECT_EQ(keyboard.adaptCount(), 2);
    EXPECT_NE(keyboard.samples(), defaults);
    EXPECT_GE(keyboard.headStart(), 0);
    EXPECT_LE(keyboard.headStart(), 0.05);
    EXPECT_EQ(keyboard.samples().front(), 0);
    EXPECT_GE(keyboard.samples().back(), 0.99);

    // An animation that goes nowhere records nothing.
    play(time, host, 0, 0.5, 0.4, linearSlide);
    EXPECT_EQ(keyboard.adaptCount(), 2);
}

TEST(XKeyboard, TakingHoldOfTheKeyboardStopsThePrediction) {
    FakeTime time;
    FakeHost host;
    XKeyboard keyboard(host.functions());
    host.animate(300, 0.4);
    host.height = 50;
    time.frame();
    time.frame();
    host.tracking = 1;
    host.height = 120;
    time.frame();
    EXPECT_EQ(keyboard.height(), 120); // the plain reading from now on
    EXPECT_TRUE(keyboard.isTracking());
    host.tracking = 0;
    for (int i = 0; i < 40; ++i) {
        time.frame();
    }
    EXPECT_EQ(keyboard.adaptCount(), 0);
}

TEST(XKeyboard, IdlesOnceTheKeyboardIsDownAndWakesOnRequest) {
    FakeTime time;
    FakeHost host;
    XKeyboard keyboard(host.functions());
    host.height = 200;
    time.frame();
    EXPECT_TRUE(time.wantsFrames());
    host.height = 0;
    time.frame();
    time.frame();
    EXPECT_FALSE(time.wantsFrames());
    host.height = 90;
    time.frame();
    EXPECT_EQ(keyboard.height(), 0); // not polled while idle
    keyboard.scheduleFrame();        // the host's wake call or a metrics change
    time.frame();
    EXPECT_EQ(keyboard.height(), 90);
}

TEST(XKeyboard, InteractiveDismissReachesTheHost) {
    FakeTime time;
    FakeHost host;
    XKeyboard keyboard(host.functions());
    keyboard.enableInteractiveDismiss(64);
    keyboard.disableInteractiveDismiss();
    EXPECT_EQ(host.enabled, std::vector<double>{64});
    EXPECT_EQ(host.disabled, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
