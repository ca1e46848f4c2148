/*
 * Drives pressable controls with simulated pointer and key events under a fake clock, then checks
 * the colours, states, pixels and accessibility data that result. The first tests take the colour
 * functions alone, and the later ones use crossFade() and blendOver() to work out what a control
 * should show partway through a fade or under an overlay. Palette and reduced motion are settings
 * shared by the whole process, so the fixture puts them back before and after its tests. Fades
 * move only when a test advances the clock, which is why events are followed by frames before a
 * settled colour is read.
 */
#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/widgets/avatar.h"
#include "app/widgets/list_card.h"
#include "app/widgets/pills.h"
#include "app/widgets/pressable.h"
#include "app/widgets/select_row.h"
#include "app/widgets/settings_rows.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/core/error_report.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHBoxLayout>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// Comparing rgba() values with this checks all four channels, so a fill that is invisible but not
// black would differ.
const QColor kTransparent(0, 0, 0, 0);

// A square control of a given visual side that paints nothing of its own.
class Square : public Pressable {
public:
    // settingsChanged() runs once _side is set; while the base constructor is running, a virtual
    // call cannot reach the visualSizeHint() below.
    explicit Square(double side = 40, QWidget* parent = nullptr) : Pressable(parent), _side(side) {
        settingsChanged();
    }

protected:
    QSizeF visualSizeHint() const override { return {_side, _side}; }

private:
    double _side;
};

// Compares channel by channel. The default tolerance of 1 absorbs rounding in blended colours;
// tests that read a painted stroke pass a far wider one for its soft edges. The first check prints
// both colours in full.
void expectColor(const QColor& actual, const QColor& expected, int tolerance = 1) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance)
        << actual.name(QColor::HexArgb).toStdString() << " vs "
        << expected.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance);
}

class PressableTest : public ::testing::Test {
protected:
    void SetUp() override {
        designColors().setPalette(Palette::light());
        motion().setReducedMotion(false);
    }
    // Undoes what a test changed. The test of the selected fade, for one, ends with reduced motion
    // switched on, and the next test would otherwise inherit it.
    void TearDown() override {
        designColors().setPalette(Palette::light());
        motion().setReducedMotion(false);
    }

    FakeTime time;
};

TEST(PressableFillColor, FollowsTheStatesByFill) {
    const Palette& p = Palette::light();
    // This test runs without the fixture, so it sets the palette itself, and it does so before
    // reading the overlay derived from it.
    designColors().setPalette(p);
    const QColor overlay = designColors().pressedOverlay();
    using S = PressableState;
    struct Case {
        const PressableStyle* fill;
        PressableStates states;
        QColor expected;
    };
    // Where states combine, pressed wins over hovered, while selected and hovered together have a
    // colour of their own. A fill with its own resting colour, such as muted, blends the overlay
    // onto that colour; surface has none and answers with the bare overlay.
    const Case cases[] = {
        {&fills::surface, {}, kTransparent},
        {&fills::surface, S::hovered, p.hover},
        {&fills::surface, S::hovered | S::pressed, overlay},
        {&fills::danger, S::pressed, p.dangerSoft},
        {&fills::muted, {}, p.fill},
        {&fills::muted, S::hovered, p.fill},
        {&fills::muted, S::pressed, blendOver(overlay, p.fill)},
        {&fills::primary, S::disabled, p.brandSoft},
        {&fills::primary, S::pressed, p.brandPressed},
        {&fills::primary, S::hovered, p.brand},
        {&fills::dangerSolid, S::pressed, p.dangerPressed},
        {&envelopeFill, S::disabled, p.envelopeClaimed.face},
        {&envelopeFill, S::pressed, p.envelope.flap},
        {&fills::primarySoft, S::hovered, p.brandSoftPressed},
        {&fills::primarySoft, {}, p.brandSoft},
        {&fills::inverse, S::pressed, designColors().inversePressedOverlay()},
        {&fills::inverse, S::hovered, kTransparent},
        {&fills::image, S::hovered, kTransparent},
        {&fills::image, S::pressed, overlay},
        {&fills::selectable, S::selected, p.brandSoft},
        {&fills::selectable, S::selected | S::hovered, p.brandSoftPressed},
        {&fills::selectable, S::hovered, p.hover},
        {&fills::selectable, S::pressed, overlay},
        // Only primary and envelope have a disabled look.
        {&fills::muted, S::disabled, p.fill},
        {&fills::dangerSolid, S::disabled, p.danger},
    };
    for (const auto& c : cases) {
        // The loop variable refers into the array, so the pointer difference is the index of the
        // failing row.
        EXPECT_EQ(pressableFillColor(*c.fill, c.states).rgba(), c.expected.rgba())
            << "case " << (&c - cases) << " states " << c.states.toInt();
    }
}

TEST(CrossFade, InterpolatesPremultipliedSoAFadeFromTransparentKeepsTheHue) {
    const QColor brand(0x25, 0x63, 0xEB);
    // Mixing plain channels would give a red of about 0x12, halfway from black. Premultiplied,
    // half of 0x25 is divided again by the alpha of 0.5, and the hue comes back as 0x25.
    const QColor half = crossFade(kTransparent, brand, 0.5);
    EXPECT_NEAR(half.alphaF(), 0.5, 0.01);
    EXPECT_EQ(half.red(), brand.red());
    EXPECT_EQ(half.green(), brand.green());
    EXPECT_EQ(half.blue(), brand.blue());
    // With no alpha on either side there is nothing to divide by, so only the resulting alpha is
    // checked.
    EXPECT_EQ(crossFade(kTransparent, kTransparent, 0.3).alpha(), 0);
    EXPECT_EQ(crossFade(Qt::red, Qt::blue, 1).rgba(), QColor(Qt::blue).rgba());
    // Both ends are opaque, so a quarter of the way leaves 0.75 of the red and brings in 0.25 of
    // the blue.
    const QColor mid = crossFade(QColor(255, 0, 0), QColor(0, 0, 255), 0.25);
    EXPECT_NEAR(mid.redF(), 0.75, 0.01);
    EXPECT_NEAR(mid.blueF(), 0.25, 0.01);
}

TEST_F(PressableTest, HoverFadesInOverTheHoverTokenAndPressContinuesFromTheColourShown) {
    Square square;
    square.setOnTap([] {});
    square.resize(40, 40);
    const QColor hoverColor = Palette::light().hover;
    const QColor overlay = designColors().pressedOverlay();

    // Entering starts the fade but shows nothing yet: without a frame the colour is still the
    // resting one.
    hover(square);
    expectColor(square.displayedFillColor(), kTransparent);
    time.frame(50ms);
    // 50 ms is expected to be the midpoint, which makes the hover fade 100 ms long. It eases out,
    // unlike the press fade, which eases in and out.
    const QColor halfHover = crossFade(kTransparent, hoverColor, curves::easeOut(0.5));
    expectColor(square.displayedFillColor(), halfHover);

    // Pressing while the hover fade runs starts from the half-faded colour, over 160 ms.
    press(square, {20, 20});
    expectColor(square.displayedFillColor(), halfHover);
    time.frame(80ms);
    // 80 of 160 ms is progress 0.5, measured from the half-hovered colour and not from
    // transparent; starting elsewhere would make the colour jump at the press.
    expectColor(square.displayedFillColor(), crossFade(halfHover, overlay, curves::easeInOut(0.5)));
    time.frame(80ms);
    expectColor(square.displayedFillColor(), overlay);

    // The pointer is still over the control, so the release fades to the hover colour rather than
    // to rest.
    release(square, {20, 20});
    time.frame(80ms);
    expectColor(square.displayedFillColor(),
                crossFade(overlay, hoverColor, curves::easeInOut(0.5)));
    time.frame(80ms);
    expectColor(square.displayedFillColor(), hoverColor);
    EXPECT_FALSE(time.wantsFrames()) << "frames are requested only while a fade runs";
}

TEST_F(PressableTest, WithoutCallbacksItIsDisabledAndIgnoresPointerAndFocus) {
    // Splits the fills by whether they look different when disabled. Primary does, and is
    // announced as a disabled button with an arrow cursor; surface and muted act as plain, passive
    // areas.
    struct Case {
        const PressableStyle* fill;
        bool arrowCursor;
        bool announcedAsButton;
    };
    for (const auto& c : {Case{&fills::surface, false, false}, Case{&fills::muted, false, false},
                          Case{&fills::primary, true, true}}) {
        QWidget window;
        auto* square = new Square(40, &window);
        square->setFill(*c.fill);
        showActive(window);
        // Taken before any pointer event, to be compared with the colour after them.
        const QColor resting = square->displayedFillColor();

        hover(*square);
        press(*square, {20, 20});
        // Longer than both the hover and the press fade, so a colour change that had begun would
        // be visible by now.
        runFrames(time, 200ms);
        EXPECT_FALSE(square->states().testFlag(PressableState::hovered));
        EXPECT_FALSE(square->states().testFlag(PressableState::pressed));
        EXPECT_TRUE(square->states().testFlag(PressableState::disabled));
        EXPECT_EQ(square->displayedFillColor().rgba(), resting.rgba());
        EXPECT_EQ(square->focusPolicy(), Qt::NoFocus);
        // Qt sets this attribute when a widget has a cursor of its own; without it the control
        // shows its parent's cursor.
        EXPECT_EQ(square->testAttribute(Qt::WA_SetCursor), c.arrowCursor);
        if (c.arrowCursor) {
            EXPECT_EQ(square->cursor().shape(), Qt::ArrowCursor);
        }

        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(square);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role() == QAccessible::Button, c.announcedAsButton);
        // The passive fills must not report themselves as disabled either, since they are not
        // presented as controls at all.
        EXPECT_EQ(node->state().disabled, c.announcedAsButton);
    }
}

TEST_F(PressableTest, EnabledSurfaceShowsTheClickCursorTooltipAndAnnouncesItsLabel) {
    Square square;
    square.setOnTap([] {});
    // No label is given, so the tooltip also becomes the name that assistive tools read out.
    square.setTooltip(QStringLiteral("Search"));
    square.setSelected(true);
    EXPECT_EQ(square.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(square.toolTip(), QStringLiteral("Search"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&square);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Search"));
    EXPECT_FALSE(node->state().disabled);
    EXPECT_TRUE(node->state().selected);
}

TEST_F(PressableTest, FocusRingShowsOnTabAtOnceButNotAfterAClick) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // The ring is drawn outside the control's outline; the margins leave room for it in the
    // window.
    layout->setContentsMargins(20, 20, 20, 20);
    auto* first = new Square(40);
    auto* second = new Square(40);
    // Both controls count into the same variable, so the totals hold whichever of them Tab
    // reaches.
    int taps = 0;
    first->setOnTap([&] { ++taps; });
    second->setOnTap([&] { ++taps; });
    first->setShape(RoundedRectBorder{8});
    layout->addWidget(first);
    layout->addWidget(second);
    showActive(window);

    // A click does not take keyboard focus and shows no ring.
    click(*first);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(first->isFocusRingShown());

    tab(window);
    ASSERT_TRUE(first->hasFocus() || second->hasFocus());
    // Showing the window may already have given focus to one of the two, so the test accepts
    // either and goes on with the one that has it.
    Pressable* focused = first->hasFocus() ? first : second;
    EXPECT_TRUE(focused->isFocusRingShown()) << "at once, with no fade";

    // The ring lies 3 px outside the outline: a pixel 2 px outside the visual is brand.
    const QRectF visual = focused->visualRect().translated(focused->pos());
    const QColor ring = pixelAt(window, QPointF(visual.center().x(), visual.top() - 2));
    expectColor(ring, Palette::light().brand, 40);
    // 5 px above the visual is past the outer edge of the ring, which bounds its width from
    // outside.
    const QColor beyond = pixelAt(window, QPointF(visual.center().x(), visual.top() - 5));
    EXPECT_NE(beyond.rgb(), Palette::light().brand.rgb());

    // Enter activates; a click on the focused control hides its ring.
    key(*focused, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
    click(*focused);
    EXPECT_EQ(taps, 3);
    EXPECT_FALSE(focused->isFocusRingShown());
}

TEST_F(PressableTest, InsideRingStaysWithinTheControl) {
    QWidget window;
    auto* row = new Square(40, &window);
    row->setOnTap([] {});
    row->setRingInside(true);
    row->move(20, 20);
    showActive(window);
    row->clearFocus(); // the window's activation focused it, not the keyboard
    EXPECT_FALSE(row->isFocusRingShown());
    row->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row->isFocusRingShown());
    // 3 px in from the edge the stroke begins; the edge itself is untouched.
    expectColor(pixelAt(*row, {20, 4}), Palette::light().brand, 40);
    // The centre shows the untouched background, so an equal pixel at y = 0 means that no stroke
    // was painted there.
    EXPECT_EQ(pixelAt(*row, {20, 0}), pixelAt(*row, {20, 20}));
}

TEST_F(PressableTest, TogglingSelectedFadesOverTheStateTokenOrAtOnceUnderReducedMotion) {
    for (const bool reduced : {false, true}) {
        motion().setReducedMotion(reduced);
        // A new control for each pass, so that both start unselected and without a running fade.
        Square square;
        square.setFill(fills::selectable);
        square.setOnTap([] {});
        square.setSelected(true);
        // No frame has run at this point: with reduced motion the final colour has to be there as
        // soon as setSelected() returns.
        if (reduced) {
            EXPECT_EQ(square.displayedFillColor().rgba(), Palette::light().brandSoft.rgba());
            continue;
        }
        // Half of the 160 ms state fade; the second 80 ms complete it, and the end colour must
        // then match exactly.
        time.frame(80ms);
        expectColor(square.displayedFillColor(),
                    crossFade(kTransparent, Palette::light().brandSoft, curves::easeInOut(0.5)));
        time.frame(80ms);
        EXPECT_EQ(square.displayedFillColor().rgba(), Palette::light().brandSoft.rgba());
    }
}

TEST_F(PressableTest, AnAsynchronousTapRefusesFurtherTapsUntilItCompletesWithOrWithoutError) {
    // The second pass makes the tap's work fail. This handler swallows the exception for the
    // length of the test, and the last line puts the earlier handlers back.
    const auto previous = vexo::installErrorHandlers({.async = [](std::exception_ptr) {}});
    QWidget window;
    auto* square = new Square(40, &window);
    int calls = 0;
    Gate gate;
    // The coroutine counts its start and then stays suspended at the gate, so the test decides
    // when the work ends and whether it throws.
    square->setOnTapAsync([&]() -> QCoro::Task<void> {
        ++calls;
        co_await gate;
    });
    showActive(window);
    square->setFocus(Qt::TabFocusReason);

    // The second pass can only start a call if success made the control tappable again; the Space
    // key after the loop proves the same for failure.
    for (const bool fail : {false, true}) {
        gate.reset();
        click(*square);
        EXPECT_EQ(calls, fail ? 2 : 1);
        EXPECT_TRUE(square->hasTapInFlight());
        // A whole second goes by before the next attempts, so what refuses them is the unfinished
        // work and not a brief pause after a tap.
        time.advance(1s);
        click(*square);
        key(*square, Qt::Key_Return);
        key(*square, Qt::Key_Space);
        EXPECT_EQ(calls, fail ? 2 : 1) << "ignored while the first tap's work runs";
        time.advance(1s);
        EXPECT_TRUE(gate.isWaiting());
        gate.open(fail);
        // The flag is already down when open() returns, with no event processing in between.
        EXPECT_FALSE(square->hasTapInFlight());
    }
    gate.reset();
    key(*square, Qt::Key_Space);
    EXPECT_EQ(calls, 3);
    gate.open();
    vexo::installErrorHandlers(previous);
}

TEST_F(PressableTest, ImageFillDarkensThePictureAndHasNoHoverLook) {
    // Paints plain white behind the overlay, so the darkening can be worked out exactly and a
    // hover effect would show up as any other colour.
    class Picture : public Square {
    public:
        using Square::Square;

    protected:
        void paintContent(QPainter& painter, const QRectF& visual) override {
            painter.fillRect(visual, Qt::white);
        }
    };
    Picture picture;
    picture.setFill(fills::image);
    picture.setOnTap([] {});
    picture.resize(40, 40);
    hover(picture);
    runFrames(time, 200ms);
    EXPECT_EQ(pixelAt(picture, {20, 20}).rgb(), QColor(Qt::white).rgb());
    press(picture, {20, 20});
    runFrames(time, 200ms);
    const QColor expected = blendOver(designColors().pressedOverlay(), Qt::white);
    expectColor(pixelAt(picture, {20, 20}), expected, 2);
    release(picture, {20, 20});
}

TEST_F(PressableTest, ComposedContentFillsTheVisualAndTapsThroughIt) {
    QWidget window;
    auto* row = new Pressable(&window);
    auto* picture = new QWidget;
    // A plain QWidget paints its palette's window colour only with this set; without it there
    // would be no white to darken.
    picture->setAutoFillBackground(true);
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    picture->setPalette(white);
    picture->setMinimumSize(60, 30);
    row->setContent(picture);
    row->setFill(fills::image);
    int taps = 0;
    row->setOnTap([&] { ++taps; });
    row->setGeometry(10, 10, 200, 30);
    showActive(window);
    // The content asks for no more than 60 by 30 but receives the full width of the row.
    EXPECT_EQ(picture->geometry(), QRect(0, 0, 200, 30)) << "stretched by its parent";

    // The row sits at (10, 10), so this point is (50, 15) inside it, the same spot that is pressed
    // below.
    clickIn(window, QPoint(60, 25));
    EXPECT_EQ(taps, 1) << "a click on the content is a click on the surface";
    press(*row, {50, 15});
    runFrames(time, 200ms);
    // The image overlay lies in front of the content.
    expectColor(pixelAt(window, {60, 25}), blendOver(designColors().pressedOverlay(), Qt::white),
                2);
    release(*row, {50, 15});
}

TEST_F(PressableTest, TapTargetTakesTheMinimumSideAndItsMarginCountsAsTheControl) {
    QWidget window;
    window.resize(200, 200);
    auto* icon = new Square(22, &window);
    int taps = 0;
    icon->setOnTap([&] { ++taps; });
    icon->setMinTapSide(48);
    // The 22 px visual is smaller than the minimum, so the size hint grows to 48 each way.
    EXPECT_EQ(icon->sizeHint(), QSize(48, 48));
    icon->setGeometry(QRect(QPoint(50, 50), icon->sizeHint()));
    showActive(window);
    const QRectF visual = icon->visualRect();
    // The spare 48 - 22 = 26 px are shared out evenly, leaving 13 on each side of the visual.
    EXPECT_EQ(visual, QRectF(13, 13, 22, 22));

    // 13 px beyond the visible edge on every side still hits the control.
    for (const QPoint at : {QPoint(50, 74), QPoint(97, 74), QPoint(74, 50), QPoint(74, 97)}) {
        clickIn(window, at);
    }
    EXPECT_EQ(taps, 4);
    // One pixel to the left of the control, where the count must stay at 4.
    clickIn(window, QPoint(49, 74));
    EXPECT_EQ(taps, 4);

    // Tighter room than the minimum: the control takes what it is given.
    icon->resize(30, 30);
    // The visual keeps its 22 px and only the margin shrinks, to (30 - 22) / 2 = 4.
    EXPECT_EQ(icon->visualRect(), QRectF(4, 4, 22, 22));
}

TEST_F(PressableTest, LongPressRunsInsteadOfTheTap) {
    Square square;
    int taps = 0;
    int longPresses = 0;
    square.setOnTap([&] { ++taps; });
    square.setOnLongPress([&] { ++longPresses; });
    square.resize(40, 40);
    press(square, {20, 20});
    // The two steps pin the delay to exactly 500 ms: nothing at 499, the callback one millisecond
    // later.
    time.advance(499ms);
    EXPECT_EQ(longPresses, 0);
    time.advance(1ms);
    EXPECT_EQ(longPresses, 1);
    // The long press ends the pressed state by itself, while the button is still down; the release
    // that follows then has no tap to finish.
    EXPECT_FALSE(square.states().testFlag(PressableState::pressed));
    release(square, {20, 20});
    EXPECT_EQ(taps, 0);
    // A later short click taps as usual, so the long press cancelled just its own press.
    click(square);
    EXPECT_EQ(taps, 1);
}

TEST_F(PressableTest, AReleaseOutsideTheControlIsNoTap) {
    Square square;
    int taps = 0;
    square.setOnTap([&] { ++taps; });
    square.resize(40, 40);
    press(square, {20, 20});
    // The control is 40 wide, so x = 60 lies 20 px beyond its right edge when the button comes up.
    mouse(square, QEvent::MouseMove, {60, 20});
    release(square, {60, 20});
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(square.states().testFlag(PressableState::pressed));
}

TEST_F(PressableTest, BecomingDisabledWhilePressedFadesBackToRest) {
    Square square;
    square.setFill(fills::primary);
    square.setOnTap([] {});
    square.resize(40, 40);
    press(square, {20, 20});
    runFrames(time, 200ms);
    EXPECT_EQ(square.displayedFillColor().rgba(), Palette::light().brandPressed.rgba());
    // Taking away the last callback disables the control in the middle of a press. It must not
    // stay in the pressed colour, and fades to brandSoft, the disabled look of the primary fill.
    square.setOnTap(nullptr);
    EXPECT_TRUE(time.wantsFrames()) << "losing pressed starts a fade";
    runFrames(time, 200ms);
    EXPECT_EQ(square.displayedFillColor().rgba(), Palette::light().brandSoft.rgba());
}

// Controls that paint their texts rather than hold labels are named by those texts all the same.
TEST(PaintedControls, AScreenReaderHearsWhatTheyPaint) {
    // `make` is a factory so that each control is built, queried and destroyed within its own pass
    // of the loop; `name` only labels failures.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Pressable>()> make;
        QString heard;
    };
    // The list card shows how several texts combine: title, bot tag and subtitle are read in that
    // order, separated by commas.
    const std::vector<Case> cases{
        {"settings action",
         [] {
             return std::make_unique<SettingsActionRow>(
                 std::nullopt, QStringLiteral("Logout"), [] {}, true);
         },
         QStringLiteral("Logout")},
        {"list card with its tag and subtitle",
         [] {
             return std::make_unique<ListCard>(
                 ListCard::Settings{.title = QStringLiteral("Weather"),
                                    .bot = true,
                                    .subtitle = QStringLiteral("Forecasts every morning"),
                                    .onTap = [] {}});
         },
         QStringLiteral("Weather, Bot, Forecasts every morning")},
        {"person to pick",
         [] {
             return std::make_unique<SelectRow>(new TovikAvatar({.name = QStringLiteral("Bob")}),
                                                QStringLiteral("Bob"), nullptr, false, [] {});
         },
         QStringLiteral("Bob")},
        {"pill",
         [] { return std::make_unique<SelectablePill>(QStringLiteral("Work"), true, [] {}); },
         QStringLiteral("Work")},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Pressable> control = c.make();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control.get());
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->text(QAccessible::Name), c.heard) << c.name;
        // The control has to be a single node. This holds even for the row that is given an avatar
        // widget, which must not turn up as a separate child.
        EXPECT_EQ(node->childCount(), 0) << c.name;
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
