/*
 * Checks the back button with its count in two layers. The pure functions come first: a count
 * becomes a label, and a hand-built change at time t becomes a frame of positions, scales and
 * opacities that is compared with formulas. The control is then driven through clicks, keys and
 * count changes on a fake clock, so an animation advances just as far as a test steps it. The last
 * test looks at painted pixels, because the shadow and the figure's ink do not show in the frame
 * values.
 */
#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/back_chevron.h"
#include "tests/app/ui_switches.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QToolTip>

#include <cmath>
#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// Scales positions given on a 44-unit grid to the 42-wide circle, about 0.955 per unit.
constexpr double kGrid = 42.0 / 44.0;

TEST(BackChevronLabel, NoFigureAtZeroAndBelowAndTheBadgeLabelAbove) {
    const struct {
        int count;
        std::optional<QString> label;
    } cases[] = {
        {-3, std::nullopt},           {0, std::nullopt},
        {1, QStringLiteral("1")},     {99, QStringLiteral("99")},
        {100, QStringLiteral("99+")}, {1234, QStringLiteral("99+")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backChevronLabel(c.count), c.label) << c.count;
    }
}

// Builds the input of one frame by hand, without a control or a clock. A figure counts as 10 wide
// per character, so "99+" is 30, and a missing label has width 0.
BackChevronChange change(std::optional<QString> previous, std::optional<QString> current, double t,
                         bool rising) {
    BackChevronChange c;
    c.previous = std::move(previous);
    c.current = std::move(current);
    c.t = t;
    c.rising = rising;
    c.previousWidth = c.previous ? 10.0 * c.previous->size() : 0;
    c.currentWidth = c.current ? 10.0 * c.current->size() : 0;
    c.fontSize = 11;
    c.side = 48;
    c.glyphSize = 22;
    return c;
}

// The chevron's full shift for a figure of this width. A width of 10 gives 10 + 33.03 - 42, about
// 1.03; a width of 30 would give 21.03 and is held at 14.03; below about 8.97 there is no shift.
double shiftFor(double width) {
    return std::clamp(width + 34.6 * kGrid - 42, 0.0, 14.7 * kGrid);
}

TEST(BackChevronFrame, GeometryThroughACountChange) {
    const QString one = QStringLiteral("1");
    const QString five = QStringLiteral("5");
    const QString three = QStringLiteral("3");
    const QString many = QStringLiteral("99+");
    // The 42 circle is centred in the 48 side, which leaves 3 on the left.
    const double x0 = (48 - 42) / 2.0;
    struct Case {
        const char* name;
        BackChevronChange change;
        double presence;
        double chevronShift;
        bool previousShown;
        // An empty currentDy also says that no current figure is expected; the scale and opacity
        // beside it are then not read.
        std::optional<double> currentDy;
        std::optional<double> currentScale;
        std::optional<double> currentOpacity;
    };
    const Case cases[] = {
        // 0 -> 1 rising: at the start the figure is one travel (2 x 11) below, invisible.
        {"0->1 start", change(std::nullopt, one, 0, true), 0, 0, false, 22, 1, 0},
        // Half-way: swell of 25 % at t = 0.5, presence and shift at ease-out-cubic(0.5).
        {"0->1 middle", change(std::nullopt, one, 0.5, true), curves::easeOutCubic(0.5),
         shiftFor(10) * curves::easeOutCubic(0.5), false, (1 - curves::easeOutCubic(0.5)) * 22,
         1.25, curves::easeOutCubic(0.5)},
        {"0->1 end", change(std::nullopt, one, 1, true), 1, shiftFor(10), false, 0, 1, 1},
        // 5 -> 3 falling: the new figure comes from above, without swell; the old one is shown.
        {"5->3 middle", change(five, three, 0.5, false), 1, shiftFor(10), true,
         -(1 - curves::easeOutCubic(0.5)) * 22, 1, curves::easeOutCubic(0.5)},
        // 1 -> 0: the figure leaves, the disc comes back.
        {"1->0 middle", change(one, std::nullopt, 0.5, false), 1 - curves::easeOutCubic(0.5),
         shiftFor(10) * (1 - curves::easeOutCubic(0.5)), true, std::nullopt, std::nullopt,
         std::nullopt},
        {"1->0 end", change(one, std::nullopt, 1, false), 0, 0, false, std::nullopt, std::nullopt,
         std::nullopt},
        // A wide figure moves the chevron by at most 14.7 on the 44 grid.
        {"wide figure", change(std::nullopt, many, 1, true), 1, 14.7 * kGrid, false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackChevronFrame f = backChevronFrame(c.change);
        EXPECT_NEAR(f.presence, c.presence, 1e-9);
        EXPECT_NEAR(f.chevronShift, c.chevronShift, 1e-9);
        // Half the side less half the 22 glyph puts the chevron's left edge at 13 before the
        // shift.
        EXPECT_NEAR(f.chevronLeft, 24 - c.chevronShift - 11, 1e-9);
        EXPECT_EQ(f.previous.has_value(), c.previousShown);
        // A mismatch must stop the test here, since the lines below read through both optionals.
        ASSERT_EQ(f.current.has_value(), c.currentDy.has_value());
        if (f.current) {
            EXPECT_NEAR(f.current->dy, *c.currentDy, 1e-9);
            EXPECT_NEAR(f.current->scale, *c.currentScale, 1e-9);
            EXPECT_NEAR(f.current->opacity, *c.currentOpacity, 1e-9);
            // The left edge takes the full shift for the new width even at t = 0, where
            // chevronShift is still 0: the figure travels vertically in its final place instead of
            // following the chevron. For "1" that is 3 + 28.64 - 1.03, about 30.61.
            EXPECT_NEAR(f.current->left, x0 + 30 * kGrid - shiftFor(c.change.currentWidth), 1e-9);
        }
    }
}

TEST(BackChevronFrame, OldFigureLeavesAgainstTheDirectionOfTheNewOne) {
    const QString five = QStringLiteral("5");
    const QString three = QStringLiteral("3");
    // Stopping at t = 0.4 keeps the old figure in the frame; once a run reaches t = 1 the frame no
    // longer holds one.
    const double e = curves::easeOutCubic(0.4);
    const BackChevronFrame falling = backChevronFrame(change(five, three, 0.4, false));
    ASSERT_TRUE(falling.previous);
    EXPECT_NEAR(falling.previous->dy, e * 22, 1e-9) << "falling: the old figure goes down";
    EXPECT_NEAR(falling.previous->opacity, 1 - e, 1e-9);
    const BackChevronFrame rising = backChevronFrame(change(three, five, 0.4, true));
    ASSERT_TRUE(rising.previous);
    EXPECT_NEAR(rising.previous->dy, -e * 22, 1e-9) << "rising: the old figure goes up";
}

class BackChevronControlTest : public ::testing::Test {
protected:
    // Reduced motion and the palette outlive a test, so they are reset here, which also happens
    // when an assertion ended the body early.
    void TearDown() override {
        motion().setReducedMotion(false);
        designColors().setPalette(Palette::light());
    }

    FakeTime time;
};

TEST_F(BackChevronControlTest, ClickRunsBackAndHoverShowsTheHoverFill) {
    int backs = 0;
    QWidget window;
    window.resize(200, 100);
    auto* control = new BackChevronControl([&] { ++backs; }, 0, &window);
    control->move(20, 20);
    showActive(window);
    EXPECT_EQ(control->size(), QSize(48, 48));
    EXPECT_EQ(control->toolTip(), QStringLiteral("Back"));

    const QPointF centre(24, 24);
    hover(*control, centre);
    // The hover fill blends in, so its colour is read after 200 ms of fake frames rather than
    // right after the pointer arrives.
    runFrames(time, 200ms);
    EXPECT_EQ(control->displayedFillColor(), designColors().palette().hover);
    click(*control, centre);
    EXPECT_EQ(backs, 1);
    // A press outside the 42 circle but inside the tap target still counts.
    click(*control, QPointF(1, 24));
    EXPECT_EQ(backs, 2);

    control->setFocus(Qt::TabFocusReason);
    key(*control, Qt::Key_Return);
    EXPECT_EQ(backs, 3);
}

TEST_F(BackChevronControlTest, TheTooltipFollowsTheLanguage) {
    BackChevronControl control([] {}, 0);
    {
        // Leaving the scope brings English back, and the same control must then answer in it
        // without being rebuilt.
        LanguageScope chinese("zh");
        EXPECT_EQ(control.toolTip(), QStringLiteral("返回"));
    }
    EXPECT_EQ(control.toolTip(), QStringLiteral("Back"));
}

TEST_F(BackChevronControlTest, CountChangeAnimatesOver360MsAndTurnsTheDiscIntoAMutedButton) {
    BackChevronControl control([] {}, 0);
    control.resize(48, 48);
    control.show();
    EXPECT_FALSE(control.isChanging()) << "the first frame shows the count without motion";
    // Fills are compared by address: the control refers to one of the shared style objects, and
    // equal colours in another object would not do.
    EXPECT_EQ(&control.fill(), &fills::surface);

    control.setCount(12);
    time.frame(); // the run starts counting here
    // 180 ms is half of the 360 ms run, where the swell stands at 1.25.
    runFrames(time, 180ms);
    const BackChevronFrame middle = control.frame();
    ASSERT_TRUE(middle.current);
    EXPECT_GT(middle.current->scale, 1.2) << "swell near the middle";
    EXPECT_GT(middle.presence, 0);
    EXPECT_LT(middle.presence, 1);
    EXPECT_EQ(&control.fill(), &fills::surface) << "still blending";

    // 180 + 200 ms passes the end at 360 ms, so the values at rest can be compared exactly.
    runFrames(time, 200ms);
    EXPECT_FALSE(control.isChanging());
    const BackChevronFrame end = control.frame();
    EXPECT_EQ(end.presence, 1);
    EXPECT_EQ(end.current->scale, 1);
    EXPECT_EQ(&control.fill(), &fills::muted);
    EXPECT_GT(end.chevronShift, 0) << "the chevron made room for two figures";

    control.setCount(0);
    time.frame();
    runFrames(time, 400ms);
    EXPECT_EQ(control.frame().presence, 0);
    EXPECT_EQ(control.frame().chevronShift, 0);
    EXPECT_EQ(&control.fill(), &fills::surface);
}

TEST_F(BackChevronControlTest, SameLabelAnimatesNothing) {
    BackChevronControl control([] {}, 150);
    // 150 and 180 both read "99+", so the new count leaves nothing to animate, and a control at
    // rest reports a progress of 1.
    control.setCount(180);
    EXPECT_FALSE(control.isChanging());
    EXPECT_EQ(control.changeProgress(), 1);
    EXPECT_EQ(control.frame().current->text, QStringLiteral("99+"));
    EXPECT_FALSE(control.frame().previous);
}

TEST_F(BackChevronControlTest, ReducedMotionChangesAtOnce) {
    motion().setReducedMotion(true);
    BackChevronControl control([] {}, 0);
    control.resize(48, 48);
    // No frame is stepped after this call, so the end state has to be in place when it returns.
    control.setCount(4);
    EXPECT_FALSE(control.isChanging());
    EXPECT_EQ(control.frame().presence, 1);
    EXPECT_EQ(&control.fill(), &fills::muted);
    EXPECT_FALSE(control.frame().previous);
}

// What the control paints: the figure's pixels appear in the circle's right half once a count
// arrives, and the shadow's soft pixels around the disc go away.
TEST_F(BackChevronControlTest, PaintsTheFigureAndDropsTheShadow) {
    QWidget window;
    window.resize(100, 100);
    QPalette background = window.palette();
    // The window is filled with the exact scaffold colour, so that a pixel without shadow can be
    // tested for equality.
    background.setColor(QPalette::Window, designColors().palette().scaffold);
    window.setPalette(background);
    window.setAutoFillBackground(true);
    auto* control = new BackChevronControl([] {}, 0, &window);
    control->move(26, 26);
    showActive(window);
    // The disc is centred at (50, 50) with a radius of 21, so its lower edge is at y = 71 and this
    // samples y = 72.
    const QColor below = pixelAt(window, QPointF(50, 26 + 24 + 22)); // just under the disc
    EXPECT_NE(below, designColors().palette().scaffold) << "the disc's shadow";

    control->setCount(7);
    time.frame();
    runFrames(time, 400ms);
    EXPECT_EQ(pixelAt(window, QPointF(50, 26 + 24 + 22)), designColors().palette().scaffold);
    const QImage image = grabImage(*control);
    int figure = 0;
    const QColor ink = designColors().palette().onBrandSoft;
    for (int y = 14; y < 34; ++y) {
        for (int x = 26; x < 44; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 or 0 to the count. A summed channel distance below 120 lets
            // partly blended edge pixels of the thin digit count as ink.
            figure += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                          std::abs(c.blue() - ink.blue()) <
                      120;
        }
    }
    EXPECT_GT(figure, 4) << "the figure's ink lies right of the chevron";
}

} // namespace TOVIK_UNITY_ID
} // namespace
