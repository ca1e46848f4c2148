// The scrolling body of the pages: dragged by the mouse like a touch, scrolled by the keys the
// focused control leaves alone, following rows that come and go, and working with the page
// scaffold's header shadow and focus reveal.

#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/page_scroll_body.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/anim/drag_gesture.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A column of `count` fixed rows, each 50 high.
QWidget* rowsColumn(int count, QVBoxLayout** layoutOut = nullptr) {
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    // Zero margins and spacing keep the height at exactly count * 50, so 40 rows make 2000 and the
    // tests can work out the scroll range by hand.
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto* row = new QWidget;
        row->setFixedHeight(50);
        rows->addWidget(row);
    }
    // A caller that adds or deletes rows later asks for the layout; the others pass nothing and
    // the null default is skipped.
    if (layoutOut) {
        *layoutOut = rows;
    }
    return column;
}

// Shows a body on its own, without a scaffold, in a 320 by 400 window. The 400 subtracted in the
// tests' expected offsets is this view height.
class PageScrollBodyTest : public ::testing::Test {
protected:
    // Has to run before a test touches `body`, which stays null until here. The body gets its
    // geometry before the window is shown, and the events pumped afterwards let the first layout
    // finish.
    void show(QWidget* column, PageScrollBody::Settings settings = {}) {
        window.resize(320, 400);
        body = new PageScrollBody(column, settings, &window);
        body->setGeometry(window.rect());
        showActive(window);
        QApplication::processEvents();
    }
    void settle() {
        // The cap of 400 frames ends the loop even if something keeps asking for frames, so a test
        // fails on its expectations instead of hanging.
        for (int i = 0; i < 400 && time.wantsFrames(); ++i) {
            time.frame();
        }
    }
    // A change inside the column reaches the content one posted layout request later.
    static void settleLayouts() {
        // Several passes leave room for requests that are posted while earlier ones are being
        // handled.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    }

    // Declared first and so destroyed last: the window and the body inside it go while the fake
    // time still exists.
    FakeTime time;
    QWidget window;
    PageScrollBody* body = nullptr;
};

TEST_F(PageScrollBodyTest, TheMouseDragsTheContentAndTheDesktopThumbShows) {
    show(rowsColumn(40), {.belowHeader = false});
    EXPECT_EQ(body->findChildren<QScrollBar*>().size(), 0) << "no toolkit scrollbar";
    // 40 rows of 50 are 2000 high; less the view of 400, the farthest offset is 1600.
    EXPECT_DOUBLE_EQ(body->maxOffset(), 40 * 50 - 400);
    EXPECT_FALSE(body->scrollbar().thumbShown());

    // The pointer is sent to the view, which stays put while the rows move under it.
    const QPointF start(100, 300);
    press(*body, start);
    // Ten moves of 15 px, 16 ms apart, take the pointer from y = 300 up to y = 150.
    for (int step = 1; step <= 10; ++step) {
        time.advance(16ms);
        mouse(*body, QEvent::MouseMove, start - QPointF(0, step * 15));
    }
    // The gesture uses up its slop before the content follows, so the offset falls short of the
    // pointer's 150 px by about that much.
    EXPECT_NEAR(body->offset(), 150 - vexo::DragGesture::kSlop, 8)
        << "the drag moved the content with the pointer";
    EXPECT_TRUE(body->scrollbar().thumbShown());
    time.advance(300ms); // rest before letting go: no fling
    release(*body, start - QPointF(0, 150));
    settle();
    const double rested = body->offset();
    EXPECT_GT(rested, 100);
    // One jump of the clock passes the idle delay; the frames after it play the fade itself.
    time.advance(DesktopScrollbar::kFadeDelay + 50ms);
    runFrames(time, 400ms);
    EXPECT_FALSE(body->scrollbar().thumbShown()) << "the thumb fades after idle";
    EXPECT_DOUBLE_EQ(body->offset(), rested);
}

TEST_F(PageScrollBodyTest, KeysTheFocusedControlLeavesAloneScroll) {
    auto* column = rowsColumn(40);
    auto* control = new QWidget; // a focusable control without keys of its own
    control->setFocusPolicy(Qt::StrongFocus);
    control->setFixedHeight(20);
    column->layout()->addWidget(control);
    auto* field = new QLineEdit;
    column->layout()->addWidget(field);
    show(column, {.belowHeader = false});
    control->setFocus();
    const double max = body->maxOffset();
    // PageDown then Down reaches 400 - kLineStep, so an end beyond 400 keeps those steps from
    // being cut short at the end.
    ASSERT_GT(max, 400);
    // A page is the view less two line steps, so that much of the old view stays visible after a
    // jump.
    const double page = 400 - 2 * PageScrollBody::kLineStep;
    struct Case {
        int key;
        double expected;
    };
    // The cases build on each other: every key starts from the offset the one before it left. Up,
    // for instance, returns from page + kLineStep to page.
    const Case cases[] = {
        {Qt::Key_PageDown, page}, {Qt::Key_Down, page + PageScrollBody::kLineStep},
        {Qt::Key_Up, page},       {Qt::Key_End, max},
        {Qt::Key_PageDown, max}, // already at the end
        {Qt::Key_Home, 0},        {Qt::Key_PageUp, 0},
    };
    for (const Case& c : cases) {
        key(*control, c.key);
        settle();
        EXPECT_DOUBLE_EQ(body->offset(), c.expected) << "key " << c.key;
    }
    // Keys a field uses itself do not scroll: Home moves its cursor.
    field->setFocus();
    // A start away from 0 makes the check tell: had Home reached the body, the offset would be 0.
    body->setOffset(80);
    key(*field, Qt::Key_Home);
    settle();
    EXPECT_DOUBLE_EQ(body->offset(), 80);
}

TEST_F(PageScrollBodyTest, RowsThatComeAndGoMoveTheEndOfTheContent) {
    QVBoxLayout* rows = nullptr;
    show(rowsColumn(10, &rows), {.margins = QMargins(0, 0, 0, 20), .belowHeader = true});
    // The header inset above the rows and the bottom margin of 20 both lengthen the content, so
    // ten rows give 500 + inset + 20 - 400.
    const double below = PageScaffold::topInset() + 20;
    EXPECT_DOUBLE_EQ(body->maxOffset(), 10 * 50 + below - 400);
    for (int i = 0; i < 6; ++i) {
        auto* row = new QWidget;
        row->setFixedHeight(50);
        rows->addWidget(row);
    }
    settleLayouts();
    EXPECT_DOUBLE_EQ(body->maxOffset(), 16 * 50 + below - 400);
    body->setOffset(body->maxOffset());
    // Deleting the widget also takes its item out of the layout. The view stood at the end for 16
    // rows and is now 50 past the end for 15.
    delete rows->itemAt(0)->widget();
    // The order matters: the layout requests first bring the shorter length to the body, then the
    // frames carry the offset back to it.
    settleLayouts();
    settle();
    EXPECT_DOUBLE_EQ(body->maxOffset(), 15 * 50 + below - 400);
    EXPECT_NEAR(body->offset(), body->maxOffset(), 0.5) << "a view past the end settles back";
}

TEST_F(PageScrollBodyTest, AShortColumnStillFillsTheView) {
    show(rowsColumn(2), {.maxWidth = 200, .belowHeader = false});
    // Two rows are only 100 high; the range stops at 0 instead of becoming 100 - 400 = -300.
    EXPECT_DOUBLE_EQ(body->maxOffset(), 0);
    EXPECT_GE(body->content()->height(), body->height());
    EXPECT_EQ(body->column()->width(), 200) << "centred at its maximum width";
    // The 120 px left over are split evenly, which puts the column at x = 60.
    EXPECT_EQ(body->column()->mapTo(body, QPoint(0, 0)).x(), (320 - 200) / 2);
}

// Places the body inside a scaffold, with a text field at either end of 20 rows. The two fields
// cannot both be in view, so focusing one after the other forces a scroll.
class PageScrollBodyInScaffoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(320, 400);
        scaffold = new PageScaffold({.title = Phrase(QStringLiteral("Page"))}, &window);
        scaffold->setGeometry(window.rect());
        auto* column = rowsColumn(20);
        first = new QLineEdit;
        last = new QLineEdit;
        // The cast holds because rowsColumn() installs a QVBoxLayout.
        auto* rows = static_cast<QVBoxLayout*>(column->layout());
        rows->insertWidget(0, first);
        rows->addWidget(last);
        body = new PageScrollBody(column);
        scaffold->setBody(body);
        showActive(window);
        QApplication::processEvents();
    }
    void settle() {
        for (int i = 0; i < 400 && time.wantsFrames(); ++i) {
            time.frame();
        }
    }

    FakeTime time;
    QWidget window;
    PageScaffold* scaffold = nullptr;
    PageScrollBody* body = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* last = nullptr;
};

TEST_F(PageScrollBodyInScaffoldTest, TheHeaderShowsItsShadowOnlyAwayFromTheTop) {
    EXPECT_FALSE(scaffold->scrolled());
    body->setOffset(30);
    // No frame or event runs in between: the scaffold follows the offset within the setOffset()
    // call.
    EXPECT_TRUE(scaffold->scrolled());
    EXPECT_TRUE(scaffold->header().scrolled());
    body->setOffset(0);
    EXPECT_FALSE(scaffold->scrolled());
}

TEST_F(PageScrollBodyInScaffoldTest, AFocusedFieldIsScrolledClearOfTheHeader) {
    last->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Mapped into the scaffold's coordinates, where the header takes the top kHeight pixels, so
    // the position includes the current scroll offset.
    const QRect shown(last->mapTo(scaffold, QPoint(0, 0)), last->size());
    EXPECT_LE(shown.bottom(), scaffold->height()) << "the last field came into view";
    first->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QRect top(first->mapTo(scaffold, QPoint(0, 0)), first->size());
    EXPECT_GE(top.top(), PageHeader::kHeight) << "the first field is not under the header";
    const double offset = body->offset();
    // Setting focus on a field that already has it would change nothing; clearing it first makes
    // the next call a real focus change.
    first->clearFocus();
    first->setFocus(Qt::TabFocusReason);
    EXPECT_DOUBLE_EQ(body->offset(), offset) << "a visible field does not move";
}

} // namespace TOVIK_UNITY_ID
} // namespace
