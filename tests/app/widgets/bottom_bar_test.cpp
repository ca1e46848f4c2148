/*
 * Lays out a bottom bar in a real window and checks where its actions land, how a keyboard inset
 * lifts them, and when it is drawn as a raised panel or a flat bar. A helper builds and shows the
 * page, then lets events run so that the tests can read settled geometry. The look is judged from
 * pixels of the whole window, while the last test uses a bar alone to show that an explicit choice
 * beats the window's size.
 */
#include "app/core/design/design_colors.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/buttons.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

class BottomBarTest : public ::testing::Test {
protected:
    // A page with the action bar along its bottom, as a page lays it out.
    struct Page {
        QWidget window;
        BottomActionBar* bar = nullptr;
        SecondaryButton* cancel = nullptr;
        PrimaryButton* add = nullptr;
        int cancels = 0;
        int adds = 0;
    };

    std::unique_ptr<Page> page(QSize size) {
        // The tap handlers keep this Page's address, so it lives on the heap and does not move
        // when the pointer is returned.
        auto p = std::make_unique<Page>();
        QPalette background = p->window.palette();
        background.setColor(QPalette::Window, designColors().palette().scaffold);
        p->window.setPalette(background);
        p->window.setAutoFillBackground(true);
        p->cancel = new SecondaryButton(QStringLiteral("Cancel"));
        p->cancel->setOnTap([raw = p.get()] { ++raw->cancels; });
        p->add = new PrimaryButton(QStringLiteral("Add (2)"));
        p->add->setOnTap([raw = p.get()] { ++raw->adds; });
        p->bar = new BottomActionBar({p->cancel, BottomActionBar::gap(12), p->add});
        auto* column = new QVBoxLayout(&p->window);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the spare height and holds the bar against the bottom edge, so a
        // taller bar grows upwards.
        column->addStretch(1);
        column->addWidget(p->bar);
        p->window.resize(size);
        showActive(p->window);
        QApplication::processEvents();
        return p;
    }

    void TearDown() override { designColors().setPalette(Palette::light()); }

    FakeTime time;
};

TEST_F(BottomBarTest, ActionsShareTheRowAndTakeClicks) {
    auto p = page({420, 600});
    EXPECT_EQ(p->cancel->width(), p->add->width()) << "two equal halves";
    // right() is the last covered column, hence the - 1: with a width of w, cancel ends at 19 + w
    // and add starts at 32 + w, which leaves 12.
    EXPECT_EQ(p->add->geometry().left() - p->cancel->geometry().right() - 1, 12);
    EXPECT_EQ(p->cancel->geometry().left(), 20);
    EXPECT_EQ(p->cancel->geometry().top(), 12);
    // 12 above the actions and 12 below.
    EXPECT_EQ(p->bar->height(), p->cancel->height() + 24);

    clickIn(p->window, p->add->mapTo(&p->window, p->add->rect().center()));
    clickIn(p->window, p->cancel->mapTo(&p->window, p->cancel->rect().center()));
    EXPECT_EQ(p->adds, 1);
    EXPECT_EQ(p->cancels, 1);
}

TEST_F(BottomBarTest, KeyboardInsetLiftsTheActions) {
    auto p = page({420, 600});
    const int restingTop = p->add->mapTo(&p->window, QPoint(0, 0)).y();
    // The window keeps its size, so the bar has to make room for the inset itself; setting it back
    // to 0 must undo the lift completely.
    p->bar->setKeyboardInset(260);
    QApplication::processEvents();
    EXPECT_EQ(p->bar->bottomInset(), 260);
    EXPECT_EQ(p->add->mapTo(&p->window, QPoint(0, 0)).y(), restingTop - 260);
    p->bar->setKeyboardInset(0);
    QApplication::processEvents();
    EXPECT_EQ(p->add->mapTo(&p->window, QPoint(0, 0)).y(), restingTop);
}

TEST_F(BottomBarTest, NarrowWindowShowsARaisedPanelAndAWideOneAFlatBar) {
    const Palette& palette = designColors().palette();
    struct Case {
        QSize window;
        bool flat;
    };
    for (const Case c : {Case{{420, 700}, false}, Case{{1200, 800}, true}}) {
        SCOPED_TRACE(c.window.width());
        auto p = page(c.window);
        EXPECT_EQ(p->bar->isFlat(), c.flat);
        // The grab takes in the whole window because the cut corner and the shadow show on the
        // page around the bar.
        const QImage image = grabImage(p->window);
        const int top = p->bar->geometry().top();
        // The top-left corner: rounded away on the panel, square on the flat bar.
        EXPECT_EQ(image.pixelColor(1, top + 1) == palette.scaffold ||
                      image.pixelColor(1, top + 1) != palette.surface,
                  !c.flat);
        // Above the bar: the panel's shadow darkens the page, the flat bar casts none.
        const QColor above = image.pixelColor(c.window.width() / 2, top - 3);
        EXPECT_EQ(above == palette.scaffold, c.flat) << above.name().toStdString();
    }
}

TEST_F(BottomBarTest, GivenFlagWinsOverTheWindow) {
    auto* child = new QWidget;
    child->setFixedHeight(40);
    // This bar has no window to measure, so the flat look comes from the flag alone. The height
    // hint is the child's 40 plus the 10 passed here.
    BottomBar bar(child, 10.0, true);
    EXPECT_TRUE(bar.isFlat());
    EXPECT_EQ(bar.sizeHint().height(), 50);
    bar.setFlat(false);
    EXPECT_FALSE(bar.isFlat());
}

} // namespace TOVIK_UNITY_ID
} // namespace
