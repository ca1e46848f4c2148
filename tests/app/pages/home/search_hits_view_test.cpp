// The home search's painted result list: it paints only the rows in view, scrolls by wheel and
// drag with the thin scrollbar shown only when the rows overflow, and opens the row a click lands
// on, but not after a drag or a press that stops a fling.

#include "app/pages/home/search_hits_view.h"
#include "app/widgets/desktop_scrollbar.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/anim/drag_gesture.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

class SearchHitsViewTest : public ::testing::Test {
protected:
    void open(int rows, QSize size = {400, 600}) {
        std::vector<SearchHitRow> hits;
        for (int i = 0; i < rows; ++i) {
            hits.push_back({.avatarId = i,
                            .title = QStringLiteral("Friend %1").arg(i),
                            .subtitle = QStringLiteral("hello %1").arg(i),
                            .time = QStringLiteral("09:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                            .onTap = [this, i] { opened.push_back(i); }});
        }
        window.resize(size);
        view = new SearchHitsView(&window);
        view->setGeometry(window.rect());
        view->setRows(std::move(hits));
        view->show();
        showActive(window);
        QApplication::processEvents();
    }
    void settle() {
        for (int i = 0; i < 400 && time.wantsFrames(); ++i) {
            time.frame();
        }
    }
    void wheelNotchDown() {
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    // A drag of the pointer by `dy` in steps of 16 ms, ending at rest or with its speed.
    void drag(QPointF from, double dy, bool fling) {
        press(*view, from);
        const int steps = 10;
        for (int step = 1; step <= steps; ++step) {
            time.advance(16ms);
            mouse(*view, QEvent::MouseMove, from + QPointF(0, dy * step / steps));
        }
        if (!fling) {
            time.advance(300ms);
        }
        release(*view, from + QPointF(0, dy));
    }

    FakeTime time;
    QWidget window;
    SearchHitsView* view = nullptr;
    std::vector<int> opened;
};

TEST_F(SearchHitsViewTest, PaintsOnlyTheRowsInViewAndScrollsWithTheThinBarWhenTheyOverflow) {
    struct Case {
        int rows;
        bool overflows;
    };
    for (const Case c : {Case{1000, true}, Case{3, false}}) {
        SCOPED_TRACE(c.rows);
        open(c.rows);
        EXPECT_TRUE(view->findChildren<QScrollBar*>().isEmpty()) << "no toolkit scrollbar";
        grabImage(*view);
        const int inView = static_cast<int>(std::ceil(600 / SearchHitsView::kRowHeight));
        EXPECT_EQ(view->paintedRows(), std::min(c.rows, inView));
        wheelNotchDown();
        settle();
        EXPECT_DOUBLE_EQ(view->offset(), c.overflows ? vexo::ScrollView::kWheelStep : 0.0);
        EXPECT_EQ(view->scrollbar().thumbRect().isEmpty(), !c.overflows);
        EXPECT_EQ(view->scrollbar().thumbShown() && !view->scrollbar().thumbRect().isEmpty(),
                  c.overflows);
        grabImage(*view);
        EXPECT_LE(view->paintedRows(), inView + 1) << "a scrolled view paints what it shows";
        delete view;
    }
}

TEST_F(SearchHitsViewTest, AClickOpensTheRowUnderItAndADragOpensNothing) {
    open(1000);
    click(*view, {100, SearchHitsView::kRowHeight * 2.5});
    EXPECT_EQ(opened, std::vector<int>{2});

    // The mouse drags the list up by three rows; letting go at rest opens nothing.
    opened.clear();
    const double rows = 3;
    drag({100, 400}, -rows * SearchHitsView::kRowHeight - vexo::DragGesture::kSlop, false);
    settle();
    EXPECT_TRUE(opened.empty()) << "a drag is no click";
    EXPECT_NEAR(view->offset(), rows * SearchHitsView::kRowHeight, 8);

    // After the drag a click opens the row now under the pointer.
    const double offset = view->offset();
    click(*view, {100, 10});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], static_cast<int>((10 + offset) / SearchHitsView::kRowHeight));
}

TEST_F(SearchHitsViewTest, APressThatStopsAFlingOpensNothing) {
    open(1000);
    drag({100, 500}, -300, true);
    time.frame();
    time.frame();
    ASSERT_TRUE(view->position().isScrolling().value()) << "the list flings on";
    click(*view, {100, 200});
    EXPECT_TRUE(opened.empty());
    const double stopped = view->offset();
    settle();
    EXPECT_NEAR(view->offset(), stopped, 0.5) << "the press stopped the list";
    click(*view, {100, 200});
    EXPECT_EQ(opened.size(), 1u) << "the next click opens";
}

} // namespace TOVIK_UNITY_ID
} // namespace
