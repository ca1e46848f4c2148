/*
 * Runs a message stream from model to screen: sections go into a StreamController, a StreamView
 * builds widgets for those near the viewport, and wheel, pointer and scrollbar input moves its
 * position. Position 0 is the newest end at the bottom, and older messages lie at negative pixels.
 * History pages are handed over newest first, so lists built in time order are reversed before
 * they are added. Motion follows the fake clock, so a test runs frames and then lets pending
 * events settle the layout before it looks at widgets.
 */
#include "app/models/x_scroll.h"
#include "app/widgets/stream/stream_scrollbar.h"
#include "app/widgets/stream/stream_text_section.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A chat window's stream: 10,000 text sections over 25 days in a 400 x 600 view.
class StreamViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QDateTime first = FakeTime::defaultStart().addDays(-25);
        std::vector<StreamController::SectionPtr> page;
        // One section every 216 seconds makes 400 a day, so 10,000 of them fill exactly the 25
        // days since `first`.
        for (int i = 0; i < kCount; ++i) {
            const auto at = first.addSecs(static_cast<qint64>(i) * 216).toMSecsSinceEpoch();
            QString text = QStringLiteral("Message %1").arg(i);
            // Every seventh text wraps, so row heights differ and the offsets cannot be had by
            // multiplying an index.
            if (i % 7 == 0) {
                text += QStringLiteral(" that runs long enough to wrap onto a second line of the "
                                       "card at this width");
            }
            // The third argument differs between neighbours here, while the avatar test repeats it
            // five times to form its runs.
            page.push_back(std::make_shared<StreamTextSection>(at, text, i % 3));
        }
        std::reverse(page.begin(), page.end());
        stream.addToHistory(std::move(page));
        window.resize(400, 600);
        view = new StreamView(stream, views, &window);
        view->setGeometry(window.rect());
        scrollbar = std::make_unique<StreamScrollbar>(*view);
        showActive(window);
        layOut();
    }
    void TearDown() override { delete view; }

    void layOut() { QCoreApplication::processEvents(); }
    // Advances the clock first and then handles posted events, so that layout caused by the last
    // frame is done when the caller checks.
    void frames(std::chrono::milliseconds duration) {
        runFrames(time, duration);
        layOut();
    }
    // Wheel notches at the middle of the view. (Qt passes only the window system's own wheel
    // events on from a child to its parent, so this one goes to the view itself.)
    void wheelNotches(int notches) {
        const QPointF at(200, 300);
        // One notch is 120 units of angle delta. A positive count scrolls towards older messages,
        // so pixels() falls.
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
        EXPECT_TRUE(event.isAccepted());
    }
    // A press, moves and release by `dy` starting at `from` (window coordinates), each delivered
    // to the widget under the pointer at the press, as the window system delivers them.
    void dragBy(QPoint from, int dy, int steps = 10) {
        // The target is chosen once and kept for the whole drag, even when other rows slide under
        // the pointer. Where no child lies at the point, the window itself takes the events.
        QWidget* target = window.childAt(from);
        if (!target) {
            target = &window;
        }
        // Maps afresh for each event, because the target may be a row that moves with the
        // scrolling; a position worked out in advance would no longer match the pointer.
        auto local = [&](int offset) {
            return target->mapFrom(&window, QPointF(from.x(), from.y() + offset));
        };
        press(*target, local(0));
        for (int i = 1; i <= steps; ++i) {
            // Time must pass between moves to give the drag a speed: 300 px in 10 steps is 30 px
            // every 8 ms, which the release can turn into a fling.
            time.advance(8ms);
            mouse(*target, QEvent::MouseMove, local(dy * i / steps));
        }
        release(*target, local(dy));
    }
    double pixels() const { return view->position().pixels(); }
    // Every child sits where its section's offset says, and none overlaps another.
    void expectChildrenInPlace() {
        std::vector<QRect> rects;
        for (StreamSlot slot : stream.builtSlots()) {
            QWidget* child = view->childOf(slot);
            ASSERT_NE(child, nullptr) << slot;
            // Offsets are fractional while widgets sit on whole pixels, so the expected place is
            // the rounded offset.
            EXPECT_EQ(child->y(), std::round(stream.sectionAt(slot).offset.y())) << slot;
            rects.push_back(child->geometry());
        }
        std::sort(rects.begin(), rects.end(),
                  [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        // bottom() of a QRect is its last row, so rows that just touch have a bottom one less than
        // the next top. The check leaves two pixels of slack beyond that for rounding.
        for (std::size_t i = 1; i < rects.size(); ++i) {
            EXPECT_LE(rects[i - 1].bottom(), rects[i].top() + 1);
        }
    }

    static constexpr int kCount = 10'000;
    // Sections of the range: the box and half of it above and below, over rows of about 50.
    static constexpr int kLiveBound = 2 * 600 / 48 + 3;

    FakeTime time;
    StreamController stream;
    StreamTextViews views;
    QWidget window;
    StreamView* view = nullptr;
    std::unique_ptr<StreamScrollbar> scrollbar;
};

TEST_F(StreamViewTest, OpensAtTheNewestMessageWithFewChildren) {
    EXPECT_EQ(pixels(), 0);
    // 10,000 sections of more than 40 px on average reach beyond 400,000 px, all of it on the
    // negative side.
    EXPECT_LT(view->position().minScrollExtent(), -400'000);
    EXPECT_GT(view->liveChildCount(), 8);
    EXPECT_LE(view->liveChildCount(), kLiveBound);
    auto* newest = dynamic_cast<StreamTextRow*>(view->childOf(stream.newestSlot()));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->text(), QStringLiteral("Message 9999"));
    // Adding 1 turns the inclusive bottom into an edge: the newest row ends flush with the 600 px
    // view.
    EXPECT_EQ(newest->geometry().bottom() + 1, 600);
    expectChildrenInPlace();
    EXPECT_TRUE(scrollbar->shown());
}

TEST_F(StreamViewTest, WheelStepsScrollThroughRecycledChildren) {
    for (int i = 0; i < 60; ++i) {
        wheelNotches(3);
        frames(48ms);
        EXPECT_LE(view->liveChildCount(), kLiveBound);
    }
    frames(200ms);
    // 60 rounds of 3 notches are 180 wheel steps. The extra 200 ms before this check let the last
    // step finish its motion.
    EXPECT_NEAR(pixels(), -60 * 3 * vexo::ScrollView::kWheelStep, 1);
    EXPECT_EQ(stream.anchor(), StreamAnchor::free);
    expectChildrenInPlace();
    // Rows that left the range came back for those that entered it.
    EXPECT_LE(view->createdChildCount(), kLiveBound + StreamView::kSpareLimit);
    // 1000 notches down are far more than the 180 scrolled up, so the position must stop at 0, and
    // arriving there anchors the stream to the bottom again.
    wheelNotches(-1000);
    frames(300ms);
    EXPECT_EQ(pixels(), 0);
    EXPECT_EQ(stream.anchor(), StreamAnchor::bottom);
}

TEST_F(StreamViewTest, DraggingTheContentMovesItWithThePointer) {
    // Dragging down by 300 pulls older messages into view, so pixels() becomes negative.
    dragBy(QPoint(150, 200), 300);
    frames(100ms);
    // Beyond the slop the content follows the pointer; the release flings it on a little.
    EXPECT_LE(pixels(), -300 + vexo::DragGesture::kSlop);
    const double afterFling = pixels();
    frames(2000ms);
    // The fling may only carry on in the direction of the drag, so the position never ends above
    // the earlier reading.
    EXPECT_LE(pixels(), afterFling);
    EXPECT_EQ(stream.anchor(), StreamAnchor::free);
    expectChildrenInPlace();
    const double before = pixels();
    dragBy(QPoint(150, 500), -200);
    frames(2000ms);
    // The drag upwards takes back at least its 200 px less the slop; a fling can only add to that,
    // hence the one-sided check.
    EXPECT_GE(pixels(), before + 200 - vexo::DragGesture::kSlop);
}

TEST_F(StreamViewTest, DayStampsPinUnderTheTopWhileScrolling) {
    wheelNotches(20);
    frames(200ms);
    // While scrolling, the day of the topmost section is pinned at the top and shown.
    ASSERT_FALSE(stream.groups().empty());
    // A group whose `natural` flag is false is one held away from its own place in the stream,
    // which is how the pinned stamp is found.
    const auto pinned = std::find_if(stream.groups().begin(), stream.groups().end(),
                                     [](const StreamGroup& g) { return !g.natural; });
    ASSERT_NE(pinned, stream.groups().end());
    EXPECT_EQ(pinned->offset.y(), stream.padding().top);
    EXPECT_EQ(stream.groupOpacity().value(), 1.0);
    // With no more scrolling, 2.5 seconds are enough for the stamps to hide again.
    frames(2500ms);
    EXPECT_EQ(stream.groupOpacity().value(), 0.0);
}

TEST_F(StreamViewTest, ThumbDragsClampAtTheEndsAndDoNotFling) {
    const QRectF thumb = scrollbar->bar().thumbRect();
    ASSERT_FALSE(thumb.isEmpty());
    DesktopScrollbar& bar = scrollbar->bar();
    wheelNotches(1); // shows the thumb so that it takes the press
    frames(200ms);
    // thumbRect() is in the view's coordinates, while the events go to the bar, so the point has
    // to be mapped first.
    const QPointF grip = bar.mapFrom(view, bar.thumbRect().center());
    press(bar, grip);
    for (int i = 1; i <= 10; ++i) {
        mouse(bar, QEvent::MouseMove, grip + QPointF(0, 10 * i));
    }
    EXPECT_EQ(pixels(), 0); // dragged down past the newest end: stays there
    // The pointer goes up to 2000 px above the grip, far beyond a 600 px window, so the thumb must
    // stop at the oldest end.
    for (int i = 1; i <= 20; ++i) {
        mouse(bar, QEvent::MouseMove, grip - QPointF(0, 100 * i));
    }
    EXPECT_EQ(pixels(), view->position().minScrollExtent()); // past the oldest end
    release(bar, grip - QPointF(0, 2000));
    // The position is read right after the release and again a second later. Unlike a content
    // drag, a thumb drag must leave no motion behind.
    const double released = pixels();
    frames(1000ms);
    EXPECT_EQ(pixels(), released);
    EXPECT_EQ(stream.anchor(), StreamAnchor::free);
}

// Text rows with a 32 x 32 avatar for each run.
class AvatarViews final : public StreamSectionViews {
public:
    QWidget* build(StreamSection& section, QWidget* recycled) override {
        return _text.build(section, recycled);
    }
    QWidget* buildAvatar(StreamSection&) override {
        auto* avatar = new QWidget;
        avatar->setFixedSize(32, 32);
        ++built;
        return avatar;
    }
    int built = 0;

private:
    StreamTextViews _text;
};

TEST(StreamAvatarTest, AvatarsRideAtTheTopOfTheirRunsAndStickUnderThePadding) {
    FakeTime time;
    StreamController stream;
    AvatarViews views;
    std::vector<StreamController::SectionPtr> page;
    const QDateTime start = FakeTime::defaultStart().addSecs(-3600);
    // i / 5 is equal for five neighbours, so the 200 lines form 40 runs.
    for (int i = 0; i < 200; ++i) { // runs of five
        page.push_back(std::make_shared<StreamTextSection>(
            start.addSecs(i * 10).toMSecsSinceEpoch(), QStringLiteral("Line %1").arg(i), i / 5));
    }
    std::reverse(page.begin(), page.end());
    stream.addToHistory(std::move(page));
    // The top padding of 40 is the line under which avatars stick; the 40.0 in the check below
    // must match it.
    stream.setPadding({40, 0});
    QWidget window;
    window.resize(400, 600);
    auto* view = new StreamView(stream, views, &window);
    view->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    // ASSERT macros need a function that returns void and leave only this lambda when they fail,
    // not the test.
    auto check = [&] {
        ASSERT_FALSE(stream.runs().empty());
        for (const StreamRun& run : stream.runs()) {
            QWidget* avatar = view->avatarOf(*run.section);
            ASSERT_NE(avatar, nullptr);
            // The avatar follows the top of its run, but not above 40 and not below the run's end.
            // For a run from -100 to 60 the inner max gives 40, and the limit 60 - 32 = 28 wins,
            // so the avatar leaves together with its run.
            const double y = std::min(std::max(run.top, 40.0), run.bottom - 32);
            EXPECT_EQ(avatar->y(), std::round(y));
            EXPECT_TRUE(stream.runStarts(*stream.slotOf(*run.section)));
        }
    };
    check();
    const int firstBuilt = views.built;
    stream.setAnchor(StreamAnchor::free);
    view->position().jumpTo(-1234);
    QCoreApplication::processEvents();
    check();
    EXPECT_GT(views.built, firstBuilt);
    // A row for each of the 200 lines and an avatar for each of the 40 runs would make 240
    // children, so this bound shows that not everything is kept built.
    EXPECT_LE(
        static_cast<std::size_t>(view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()),
        200u);
    delete view;
}

TEST(StreamScrollbarTest, AStreamThatFitsShowsNoScrollbar) {
    FakeTime time;
    StreamController stream;
    StreamTextViews views;
    QWidget window;
    window.resize(400, 600);
    auto* view = new StreamView(stream, views, &window);
    view->setGeometry(window.rect());
    StreamScrollbar scrollbar(*view);
    // The section arrives after the view and the scrollbar exist, so both must react to the change
    // in the stream.
    stream.addToHistory({std::make_shared<StreamTextSection>(
        FakeTime::defaultStart().toMSecsSinceEpoch(), QStringLiteral("Hello"))});
    window.show();
    QCoreApplication::processEvents();
    // A stream that fits still reports a range of one pixel. The scrollbar must not take it for
    // something to scroll.
    EXPECT_EQ(view->position().minScrollExtent(), -1);
    EXPECT_FALSE(scrollbar.shown());
    EXPECT_FALSE(scrollbar.bar().isVisible());
    delete view;
}

} // namespace TOVIK_UNITY_ID
} // namespace
