// The camera page's flight out of the picker's live cell and back, stepped through a route's
// animation in virtual time: where the preview is in each frame, how it is dressed, and what the
// cell does meanwhile.

#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "tests/support/monotonic_path.h"
#include "tests/support/run_task.h"
#include "tests/support/widget_lookup.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/camera/camera_flight.h"
#include "vexo/src/media/camera/camera_page.h"
#include "vexo/src/media/camera/camera_thumb.h"
#include "vexo/src/navi/screen_slot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <vector>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::ScriptedCamera;
using tovik::test::waitUntil;

TEST(CameraFlightFrameTest, TheFrameRunsFromTheCellToTheSlot) {
    const QRectF cell(10, 500, 120, 120);
    const QRectF slot(0, 100, 390, 520);
    struct Case {
        double t;
        QRectF preview;
        double radius;
        double pageOpacity;
    };
    const Case cases[] = {
        {0.0, cell, 8, 0},
        {0.5, QRectF(5, 300, 255, 320), 4, 0.5},
        {1.0, slot, 0, 1},
        // An overshooting curve never carries the preview past either end.
        {-0.25, cell, 8, 0},
        {1.25, slot, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        const CameraFlightFrame frame = cameraFlightFrame(cell, slot, c.t);
        EXPECT_EQ(frame.preview, c.preview);
        EXPECT_DOUBLE_EQ(frame.cornerRadius, c.radius);
        EXPECT_DOUBLE_EQ(frame.pageOpacity, c.pageOpacity);
        EXPECT_DOUBLE_EQ(frame.cellIconOpacity, 1 - c.pageOpacity);
    }
}

TEST(CameraFlightCurveTest, BothWaysStartFastAndAnInterruptedRunKeepsItsCurve) {
    CameraFlightCurve curve;
    // Opening: ease-out cubic, ahead of the route's value.
    const double opening = curve.curveFor(AnimationStatus::forward)(0.3);
    EXPECT_DOUBLE_EQ(opening, Curves::easeOutCubic(0.3));
    EXPECT_GT(opening, 0.3);
    // The user closes half way: the same curve goes on, so the preview does not jump.
    EXPECT_DOUBLE_EQ(curve.curveFor(AnimationStatus::reverse)(0.3), opening);
    // At rest, a new close takes the flipped curve: at 0.7 of the way back it is already
    // further back than the route's value says.
    curve.curveFor(AnimationStatus::completed);
    const double closing = curve.curveFor(AnimationStatus::reverse)(0.7);
    EXPECT_DOUBLE_EQ(closing, 1 - Curves::easeOutCubic(0.3));
    EXPECT_LT(closing, 0.7);
    for (const AnimationStatus status : {AnimationStatus::forward, AnimationStatus::reverse}) {
        EXPECT_DOUBLE_EQ(curve.curveFor(status)(0), 0);
        EXPECT_DOUBLE_EQ(curve.curveFor(status)(1), 1);
    }
}

// Where the page's preview is in the window, and how it is dressed, at one step of the route.
struct PreviewStep {
    QRect rect;
    CameraThumbLook look;
    bool cellCovered = false;
};

// The camera page in a narrow window over a scripted camera, opened from a cell in the lower
// left of that window, its route's animation stepped frame by frame in virtual time.
class CameraPageFlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(390, 760);
        window.show();
        cell.setRectReader([this]() -> std::optional<QRectF> {
            if (!cellOnScreen) {
                return std::nullopt;
            }
            return QRectF(window.mapToGlobal(kCell.topLeft()), kCell.size());
        });
    }
    void TearDown() override {
        if (page) {
            page->pop();
            page->onRemoved();
            page->dispose();
            delete view;
        }
        tovik::test::runTask(session.close());
    }

    // Pushes the page as the router would, with its content filling the window.
    void open(CameraCellSource* from) {
        CameraPage::Setup setup;
        setup.session = &session;
        setup.backend = &camera;
        setup.cell = from;
        page = std::make_shared<CameraPage>(std::move(setup));
        slot = std::make_unique<ScreenSlot>(page, 300ms, 0.0);
        page->onPush();
        view = page->buildPresenter(&window);
        view->setGeometry(window.rect());
        view->show();
        ASSERT_TRUE(waitUntil(
            [&] { return session.controller() || page->model().errorMessage().has_value(); }, 5s));
        page->rebuildPresenter(*view);
    }

    CameraThumb& thumb() { return *tovik::test::widgetOf<CameraThumb>(*view); }

    PreviewStep now() {
        return {QRect(thumb().mapTo(&window, QPoint()), thumb().size()), thumb().look(),
                cell.covered()};
    }

    // Runs the route to its end, one frame at a time: the transition of each frame, and the
    // preview it left.
    std::vector<PreviewStep> run(bool forward, std::vector<TransitionFrame>* frames = nullptr) {
        AnimationController& route = slot->controller();
        forward ? route.forward() : route.reverse();
        std::vector<PreviewStep> steps;
        for (int i = 0; i < 100 && route.isAnimating(); ++i) {
            time.frame();
            const TransitionFrame frame = page->buildTransition(*slot);
            if (frames) {
                frames->push_back(frame);
            }
            steps.push_back(now());
        }
        // The stack lays the entry out once more at rest.
        page->buildTransition(*slot);
        steps.push_back(now());
        return steps;
    }

    // Each side of the preview moves one way only, from `from`, and it ends on `to`.
    static void expectFlight(const std::vector<PreviewStep>& steps, const QRect& from,
                             const QRect& to) {
        ASSERT_FALSE(steps.empty());
        std::vector<QRect> path;
        for (const PreviewStep& step : steps) {
            path.push_back(step.rect);
        }
        tovik::test::expectMonotonicPath(path, from, to);
        EXPECT_EQ(steps.back().rect, to);
    }

    // Where the page's preview slot is: the preview of a page opened without a cell.
    QRect slotRect() {
        CameraPage::Setup setup;
        setup.session = &session;
        setup.backend = &camera;
        CameraPage plain(std::move(setup));
        QWidget* plainView = plain.buildPresenter(&window);
        plainView->setGeometry(window.rect());
        plainView->show(); // lays it out
        const QRect slot = tovik::test::widgetOf<CameraThumb>(*plainView)->geometry();
        delete plainView;
        plain.dispose();
        return slot;
    }

    static inline const QRect kCell{2, 520, 128, 128};

    tovik::test::ScopedMediaHost host;
    tovik::test::FakeTime time;
    ScriptedCamera camera;
    CameraSession session{&camera};
    CameraCellSource cell;
    bool cellOnScreen = true;
    QWidget window;
    std::shared_ptr<CameraPage> page;
    std::unique_ptr<ScreenSlot> slot;
    QWidget* view = nullptr;
};

TEST_F(CameraPageFlightTest, ThePreviewFliesFromTheCellIntoTheSlotAndBack) {
    const QRect slotArea = slotRect();
    open(&cell);
    ASSERT_TRUE(page->flies());

    const std::vector<PreviewStep> opening = run(true);
    ASSERT_GT(opening.size(), 5u) << "the flight takes several frames";
    expectFlight(opening, kCell, slotArea);
    for (const PreviewStep& step : opening) {
        EXPECT_TRUE(step.cellCovered) << "the cell shows nothing while the page has its preview";
    }
    // Half way the preview is between the two, still rounded, the icon going, the brackets
    // coming.
    const PreviewStep& middle = opening[opening.size() / 2];
    EXPECT_GT(middle.look.cornerRadius, 0);
    EXPECT_LT(middle.look.cornerRadius, kCameraCellRadius);
    EXPECT_GT(middle.look.guideline, 0);
    EXPECT_GT(middle.look.cellIcon, 0);
    EXPECT_EQ(opening.back().look, CameraThumbLook::page());

    const std::vector<PreviewStep> closing = run(false);
    expectFlight(closing, slotArea, kCell);
    EXPECT_EQ(closing.back().look, CameraThumbLook::cell())
        << "at the cell the preview has the cell's corners and icon";
    EXPECT_TRUE(cell.covered()) << "covered until the page is gone";
    page->pop();
    page->onRemoved();
    EXPECT_FALSE(cell.covered()) << "the cell shows again once the page is removed";
}

TEST_F(CameraPageFlightTest, ACellScrolledAwayTakesThePreviewBackToWhereItWasAtTheOpening) {
    open(&cell);
    run(true);
    cellOnScreen = false;
    const std::vector<PreviewStep> closing = run(false);
    EXPECT_EQ(closing.back().rect, kCell);
}

TEST_F(CameraPageFlightTest, APageWithAnErrorFadesAsAWholeInsteadOfFlying) {
    camera.cameras.clear();
    open(&cell);
    ASSERT_EQ(page->model().errorMessage(), QStringLiteral("No camera found"));
    EXPECT_FALSE(page->flies());
    std::vector<TransitionFrame> frames;
    run(true, &frames);
    ASSERT_GT(frames.size(), 2u);
    double last = 0;
    for (const TransitionFrame& frame : frames) {
        EXPECT_EQ(frame.offsetX, 0);
        EXPECT_GE(frame.opacity, last);
        last = frame.opacity;
    }
    EXPECT_LT(frames.front().opacity, 0.5);
    EXPECT_DOUBLE_EQ(frames.back().opacity, 1);
}

TEST_F(CameraPageFlightTest, WithoutACellThePageSlidesInWithItsPreviewInTheSlot) {
    const QRect slotArea = slotRect();
    cellOnScreen = false; // the cell was not laid out when the page opened
    open(&cell);
    EXPECT_FALSE(page->flies());
    std::vector<TransitionFrame> frames;
    const std::vector<PreviewStep> steps = run(true, &frames);
    // The narrow window's screen transition slides the page in from the right.
    EXPECT_GT(frames.front().offsetX, 0.5);
    EXPECT_DOUBLE_EQ(frames.back().offsetX, 0);
    for (const PreviewStep& step : steps) {
        EXPECT_EQ(step.rect, slotArea);
        EXPECT_EQ(step.look, CameraThumbLook::page());
        EXPECT_FALSE(step.cellCovered);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
