/*
 * Checks the editor building blocks against worked numbers: animated values and curves, the camera
 * fit's matrix and arithmetic, keyboard insets and the editor shell. Animations run on a FakeTime
 * clock that a test moves with frame, so the value at a given millisecond can be stated exactly;
 * the first frame after animate is time zero. Insets come from a ScopedMediaHost and can't be read
 * before one is declared. The last test wires two layers, a scene and an owned emitter into an
 * editor and follows notifications, widget building and disposal through it.
 */
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/editors/animator.h"
#include "vexo/src/media/editors/camera_fit.h"
#include "vexo/src/media/editors/edit_layer.h"
#include "vexo/src/media/editors/editor.h"
#include "vexo/src/media/editors/editor_insets.h"
#include "vexo/src/media/editors/overshoot_spring_curve.h"

#include <QEasingCurve>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using tovik::test::FakeTime;
using tovik::test::ScopedMediaHost;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// A value an animator drives, counting the writes.
struct Driven {
    double value = 0;
    int writes = 0;
    // Both lambdas hold this, so a Driven has to stay where it was built. The animator is declared
    // last so that value and writes exist before it and outlive it.
    Animator<double> animator{Curves::linear, [this] { return value; },
                              [this](const double& v) {
                                  value = v;
                                  ++writes;
                              }};
};

TEST(Animator, Table) {
    struct Case {
        const char* name;
        std::function<void(FakeTime&, Driven&, std::vector<Promise<void>>&)> act;
        double value;
        bool animating;
        std::vector<bool> completed;
    };
    const Case cases[] = {
        {"runs along its curve",
         [](FakeTime& t, Driven& d, auto& p) {
             p.push_back(d.animator.animate(10.0, std::nullopt, 100ms));
             t.frame();
             t.frame(40ms);
         },
         4.0,
         true,
         {false}},
        {"ends on the target",
         [](FakeTime& t, Driven& d, auto& p) {
             p.push_back(d.animator.animate(10.0, std::nullopt, 100ms));
             t.frame();
             t.frame(120ms);
         },
         10.0,
         false,
         {true}},
        {"same target completes at once and leaves a running one untouched",
         [](FakeTime& t, Driven& d, auto& p) {
             p.push_back(d.animator.animate(10.0, std::nullopt, 100ms));
             t.frame();
             t.frame(50ms);
             // At 50 ms the value is 5, so this target equals what is held. Its promise completes
             // without replacing the first run, which reaches 7.5 at 75 ms.
             p.push_back(d.animator.animate(5.0)); // what it holds now
             t.frame(25ms);
         },
         7.5,
         true,
         {false, true}},
        {"duration zero writes the target on the first frame",
         [](FakeTime& t, Driven& d, auto& p) {
             p.push_back(d.animator.animate(3.0, std::nullopt, 0ms));
             t.frame();
         },
         3.0,
         false,
         {true}},
        {"a new target replaces the running animation",
         [](FakeTime& t, Driven& d, auto& p) {
             p.push_back(d.animator.animate(10.0, std::nullopt, 100ms));
             t.frame();
             t.frame(50ms);
             // The new run starts from the 5 reached so far, and half way from 5 to -5 is 0. The
             // replaced run's promise completes although 10 was not reached.
             p.push_back(d.animator.animate(-5.0, std::nullopt, 100ms));
             t.frame();
             t.frame(50ms);
         },
         0.0,
         true,
         {true, false}},
        {"cancel keeps the value and completes",
         [](FakeTime& t, Driven& d, auto& p) {
             p.push_back(d.animator.animate(10.0, std::nullopt, 100ms));
             t.frame();
             t.frame(30ms);
             d.animator.cancel();
             // Long enough to have ended the run at 10, so a value still at 3 shows that cancel
             // stopped the writes.
             t.frame(100ms);
         },
         3.0,
         false,
         {true}},
        {"cancel without an animation does nothing",
         [](FakeTime&, Driven& d, auto&) { d.animator.cancel(); },
         0.0,
         false,
         {}},
        {"dispose completes and nothing is written afterwards",
         [](FakeTime& t, Driven& d, auto& p) {
             p.push_back(d.animator.animate(10.0, std::nullopt, 100ms));
             t.frame();
             t.frame(20ms);
             d.animator.dispose();
             t.frame(20ms);
             t.frame(200ms);
         },
         2.0,
         false,
         {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the Driven and so destroyed after it, which gives the animator its clock
        // for its whole life.
        FakeTime time;
        Driven driven;
        std::vector<Promise<void>> promises;
        c.act(time, driven, promises);
        EXPECT_DOUBLE_EQ(driven.value, c.value);
        EXPECT_EQ(driven.animator.isAnimating(), c.animating);
        ASSERT_EQ(promises.size(), c.completed.size());
        for (std::size_t i = 0; i < promises.size(); ++i) {
            EXPECT_EQ(promises[i].isCompleted(), c.completed[i]) << "promise " << i;
        }
    }
}

TEST(Animator, FitsMoveAllThreeFieldsUnderTheCurve) {
    FakeTime time;
    CameraFit fit{0, 0, 1};
    Animator<CameraFit> animator(
        Curves::easeInOut, [&] { return fit; }, [&](const CameraFit& value) { fit = value; });
    animator.animate(CameraFit{100, -40, 3}, std::nullopt, 200ms);
    time.frame();
    time.frame(100ms);
    // Reads the curve itself instead of a literal, so the test checks how the fields are blended:
    // start + (target - start) * half, hence 1 + 2 * half for the scale.
    const double half = Curves::easeInOut(0.5);
    EXPECT_DOUBLE_EQ(fit.tx, 100 * half);
    EXPECT_DOUBLE_EQ(fit.ty, -40 * half);
    EXPECT_DOUBLE_EQ(fit.scale, 1 + 2 * half);
}

TEST(OvershootSpringCurve, PassesItsKnownPoints) {
    const OvershootSpringCurve curve;
    EXPECT_EQ(curve(0.0), 0.0);
    EXPECT_EQ(curve(1.0), 1.0);
    EXPECT_NEAR(curve(0.5), 0.95978, 5e-6);
    EXPECT_NEAR(curve(0.8), 1.00512, 5e-6);
    // Just before its end the curve is still about 0.0024 above the target, yet at 1.0 it gives
    // exactly 1, so the last step lands on the target.
    EXPECT_NEAR(curve(0.999), 1.0024, 1e-4);
    // Scans in thousandths for the first point at or above 1; if there is none, first stays 0 and
    // the check fails.
    double first = 0;
    for (int step = 1; step < 1000; ++step) {
        if (curve(step / 1000.0) >= 1.0) {
            first = step / 1000.0;
            break;
        }
    }
    EXPECT_NEAR(first, 0.655, 0.005);
}

TEST(Curves, EaseOutCubicIsTheBezierNotQtsPolynomial) {
    // Close at the middle, yet not the same curve: apart by 0.02 near the start and the end.
    const QEasingCurve qt(QEasingCurve::OutCubic);
    EXPECT_NEAR(Curves::easeOutCubic(0.5), 0.875094, 1e-5);
    // Qt's polynomial gives 1 - 0.5^3 = 0.875 here, about 0.0001 below the Bezier, so the size of
    // the gap is tested further out.
    EXPECT_NE(Curves::easeOutCubic(0.5), qt.valueForProgress(0.5));
    EXPECT_NEAR(Curves::easeOutCubic(0.2), 0.507707, 1e-5);
    EXPECT_GT(std::abs(Curves::easeOutCubic(0.2) - qt.valueForProgress(0.2)), 0.015);
    EXPECT_GT(std::abs(Curves::easeOutCubic(0.8) - qt.valueForProgress(0.8)), 0.005);
    EXPECT_EQ(Curves::easeOutBack(1.0), 1.0);
    EXPECT_GT(Curves::easeOutBack(0.7), 1.0) << "it overshoots";
}

TEST(CameraFit, MatrixRoundTripAndArithmetic) {
    EXPECT_TRUE(CameraFit{}.toMatrix().isIdentity());
    const CameraFit fit{12.5, -3.25, 0.375};
    EXPECT_EQ(CameraFit::fromMatrix(fit.toMatrix()), fit);
    EXPECT_EQ(fit.toMatrix().map(QPointF(8, 4)), QPointF(0.375 * 8 + 12.5, 0.375 * 4 - 3.25));
    const CameraFit a{10, 20, 2};
    const CameraFit b{0, 0, 1};
    // A blend half way from b to a: (10, 20, 1) * 0.5 + (0, 0, 1). The scale is blended as a plain
    // number, like the offsets.
    EXPECT_EQ((a - b) * 0.5 + b, (CameraFit{5, 10, 1.5}));
    EXPECT_EQ(qHash(a), qHash(CameraFit{10, 20, 2}));
    EXPECT_NE(a, (CameraFit{10, 20, 2.5}));
}

TEST(EditorInsets, KeyboardLiftAboveTheSafeArea) {
    struct Case {
        double keyboard;
        double bottom;
        double lift;
    };
    // The lift is the part of the keyboard above the bottom inset, 300 - 34 = 266, and stops at 0:
    // 20 - 34 gives 0, not -14.
    const Case cases[] = {{0, 0, 0}, {0, 34, 0}, {300, 34, 266}, {20, 34, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(editorKeyboardLift(c.keyboard, c.bottom), c.lift)
            << c.keyboard << " " << c.bottom;
    }
    // A NaN has to come through the stop at zero. It is unequal to itself, so it can't be a row of
    // the table.
    EXPECT_TRUE(std::isnan(editorKeyboardLift(std::numeric_limits<double>::quiet_NaN(), 0)));

    // Has to run before the scoped host is made, because afterwards there are insets to read.
    EXPECT_THROW(editorSafeAreaTop(), std::logic_error) << "read without a media host";
    ScopedMediaHost scoped;
    scoped.host.fakeInsets.padding = EdgeInsets{0, 24, 0, 34};
    scoped.host.fakeInsets.keyboard = 300;
    EXPECT_EQ(editorSafeAreaTop(), 24);
    EXPECT_EQ(editorSafeAreaBottom(), 34);
    EXPECT_EQ(editorKeyboardLift(), 266);
}

// A layer that only counts; enough for the shell.
class CountingLayer final : public EditLayer {
public:
    int snapshots = 0;
    void saveSnapshot() override { ++snapshots; }
    void change() { notifyListeners(); }
};

class FlatScene final : public ScenePainter {
public:
    int paints = 0;
    void paint(QPainter& painter, QSizeF size) override {
        ++paints;
        painter.fillRect(QRectF(QPointF(), size), Qt::darkGray);
    }
};

TEST(Editor, RelaysItsLayersAndDisposingLeavesThemUsable) {
    CountingLayer crop;
    CountingLayer draw;
    int layerListeners = 0;
    auto keep = subscribe(crop, [&] { ++layerListeners; });
    auto scene = std::make_shared<FlatScene>();
    PublicEmitter session;
    int built = 0;
    auto editor = std::make_unique<Editor>(
        [&](QWidget* parent) {
            ++built;
            return new QWidget(parent);
        },
        [&](QWidget* parent) {
            ++built;
            return new QWidget(parent);
        },
        std::vector<EditorPart>{[&](QWidget* parent) {
            ++built;
            return new QWidget(parent);
        }},
        scene);
    editor->add(crop);
    editor->add(draw);
    // The editor disposes what is in owned but must not delete it, as session lives on the stack.
    // Layers passed to add are not disposed.
    editor->owned.push_back(&session);
    int notified = 0;
    auto stop = subscribe(*editor, [&] { ++notified; });
    draw.change();
    EXPECT_EQ(notified, 1);

    QWidget window;
    window.resize(200, 100);
    QWidget* presenter = editor->buildPresenter(&window);
    presenter->resize(200, 100);
    window.show();
    // Two of the three builders have run. The presenter's three children are their widgets and the
    // scene's own.
    EXPECT_EQ(built, 2) << "scene, gestures and one overlay; the controls are the host's";
    EXPECT_EQ(presenter->children().size(), 3u);
    presenter->grab();
    EXPECT_GT(scene->paints, 0);

    editor->dispose();
    EXPECT_TRUE(session.disposed());
    EXPECT_FALSE(crop.disposed());
    // The crop's own listener hears this change, its first, while the editor's count stays at the
    // 1 from draw.change().
    crop.change();
    EXPECT_EQ(layerListeners, 1) << "the layer lost its other listeners";
    EXPECT_EQ(notified, 1);
    keep();
}

} // namespace TOVIK_UNITY_ID
} // namespace
