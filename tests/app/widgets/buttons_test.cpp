/*
 * Exercises the text, envelope and circle icon buttons: their sizes, colours, focus, accessibility
 * and busy state. A button without a tap handler counts as disabled, which is why most tests set
 * an empty one before they look at anything else. Expected colours come straight from the palettes
 * and expected widths from the text layout, so the checks follow a change of theme or font. The
 * delayed spinner runs on a fake clock, and a pixel scan finds drawn content where no accessor
 * reports it.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/widgets/buttons.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

class ButtonsTest : public ::testing::Test {
protected:
    // The expectations read Palette::light() directly, so a palette left behind by an earlier test
    // has to be replaced before the body as well as after it.
    void SetUp() override { designColors().setPalette(Palette::light()); }
    void TearDown() override { designColors().setPalette(Palette::light()); }

    FakeTime time;
};

// The first and last columns of `area` that hold a pixel other than `background`.
std::pair<int, int> inkColumns(const QImage& image, const QRectF& area, const QColor& background) {
    // -1 for both means that no ink was found. Columns are scanned from left to right, so the
    // first hit fixes one end and later hits keep moving the other.
    int first = -1;
    int last = -1;
    // The area is rounded to whole pixels and must lie inside the image. The comparison is exact,
    // so a faintly blended edge pixel counts as ink too.
    const QRect cells = area.toRect();
    for (int x = cells.left(); x <= cells.right(); ++x) {
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            if (image.pixel(x, y) != background.rgb()) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// The label's width on one line, measured with the text layout itself so that the tests hold no
// font-dependent numbers.
double labelWidth(const QString& label, const TextStyle& style) {
    TextBlock block(label, style);
    return block.maxIntrinsicWidth();
}

TEST_F(ButtonsTest, HeightFollowsTheSizeAndTheWidthClass) {
    struct Case {
        ButtonSize size;
        bool wide;
        double height;
    };
    const Case cases[] = {
        {ButtonSize::regular, false, 54}, {ButtonSize::regular, true, 40},
        {ButtonSize::dialog, false, 46},  {ButtonSize::dialog, true, 36},
        {ButtonSize::small, false, 34},   {ButtonSize::small, true, 34},
    };
    for (const auto& c : cases) {
        PrimaryButton button(QStringLiteral("Send"));
        button.setOnTap([] {});
        // Size and width class are both given, so the window plays no part in the height.
        button.setSize(c.size);
        button.setWide(c.wide);
        button.resize(button.sizeHint());
        // The drawn frame and the widget differ in height: a wide regular button paints 40 but
        // occupies 48, while a narrow one paints and occupies 54.
        EXPECT_EQ(button.visualRect().height(), c.height)
            << static_cast<int>(c.size) << " wide " << c.wide;
        // The widget itself is at least the tap side.
        EXPECT_EQ(button.sizeHint().height(), std::max(48, static_cast<int>(c.height)));
        EXPECT_EQ(button.heightForWidth(300), std::max(48, static_cast<int>(c.height)));
    }
    PrimaryButton small(QStringLiteral("Send"));
    small.setSize(ButtonSize::small);
    EXPECT_TRUE(std::holds_alternative<StadiumBorder>(small.shape()));
}

TEST_F(ButtonsTest, WithoutAWidthClassTheWindowDecides) {
    QWidget window;
    auto* button = new PrimaryButton(QStringLiteral("Sign in"), &window);
    button->setOnTap([] {});
    // The three sizes show that both dimensions count: 1200x800 is compact, yet 1200x640 is not.
    // The same button is asked again after each resize, so the answer must not be kept from the
    // first one.
    window.resize(500, 900); // tall and narrow
    showActive(window);
    EXPECT_FALSE(button->isCompact());
    EXPECT_EQ(button->leastHeight(), 54);
    window.resize(1200, 800); // a wide window
    EXPECT_TRUE(button->isCompact());
    EXPECT_EQ(button->heightForWidth(200), 48); // a 40 frame inside the 48 tap side
    window.resize(1200, 640);                   // too short to be wide
    EXPECT_EQ(button->leastHeight(), 54);
}

TEST_F(ButtonsTest, HugsItsLabelWithPaddingUnlessStretched) {
    const QString label = QStringLiteral("Create group");
    for (const auto size : {ButtonSize::regular, ButtonSize::small}) {
        SecondaryButton button(label);
        button.setOnTap([] {});
        button.setSize(size);
        const TextStyle& style =
            size == ButtonSize::small ? designText().buttonSmall : designText().button;
        // The padding is the total of both sides.
        const double padding = size == ButtonSize::small ? 28 : 40;
        // The sum is rounded up once, after the padding, since a hint cut down to whole pixels
        // could be too narrow for the label.
        const double expected = labelWidth(label, style) + padding;
        EXPECT_EQ(button.sizeHint().width(), static_cast<int>(std::ceil(expected)));

        button.setIcon(DesignIcons::groupAdd);
        // An icon adds its own 16 and a gap of 8.
        EXPECT_EQ(button.sizeHint().width(), static_cast<int>(std::ceil(expected + 16 + 8)));
    }

    // Stretched by its parent, the frame takes the whole width and centres its content.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new PrimaryButton(QStringLiteral("OK"));
    button->setOnTap([] {});
    button->setWide(false);
    layout->addWidget(button);
    window.resize(400, 200);
    showActive(window);
    EXPECT_EQ(button->visualRect().width(), button->width());
    // The scan area is inset by 20 and 8 so that the rounded corners and the frame's edge are not
    // taken for label ink.
    const auto [first, last] = inkColumns(
        grabImage(*button), button->visualRect().adjusted(20, 8, -20, -8), Palette::light().brand);
    // Without this guard an empty scan would go on to compare a centre of -1.
    ASSERT_GE(first, 0);
    // Glyphs do not fill their advance widths evenly, so the inked centre may be off by up to 2.
    EXPECT_NEAR((first + last) / 2.0, button->width() / 2.0, 2);
}

TEST_F(ButtonsTest, ALabelWiderThanTheRoomWrapsWhileTheIconKeepsItsSize) {
    PrimaryButton button(QStringLiteral("Forward these messages to every chat"));
    button.setOnTap([] {});
    button.setIcon(DesignIcons::forward);
    button.setWide(false);
    // The hint is measured with the icon and the label on one line, so half of it forces the label
    // to wrap while the full hint just fits.
    const int hinted = button.sizeHint().width();
    const int narrow = hinted / 2;
    EXPECT_GT(button.heightForWidth(narrow), 54) << "two lines of 22 plus 8 exceed 54";
    EXPECT_EQ(button.heightForWidth(hinted), 54);
    EXPECT_LE(button.minimumSizeHint().width(), hinted);
}

TEST_F(ButtonsTest, BusyForLessThan300MsNeverShowsTheSpinner) {
    PrimaryButton button(QStringLiteral("Save"));
    button.setOnTap([] {});
    button.setIcon(DesignIcons::check);
    button.resize(button.sizeHint());
    const QImage idle = grabImage(button);
    button.setBusy(true);
    // 12 frames of 16 ms come to 192 ms, which is short of the 300 ms delay.
    for (int i = 0; i < 12; ++i) {
        time.frame(16ms);
        EXPECT_FALSE(button.isSpinnerShown());
    }
    button.setBusy(false);
    // Runs well past the point where the spinner would have appeared, to show that ending the busy
    // state also cancels the pending delay.
    runFrames(time, 1s);
    EXPECT_FALSE(button.isSpinnerShown());
    EXPECT_EQ(grabImage(button), idle);
}

TEST_F(ButtonsTest, BusyForASecondShowsTheSpinnerFrom300MsInPlaceOfTheIcon) {
    PrimaryButton button(QStringLiteral("Save"));
    button.setOnTap([] {});
    button.setIcon(DesignIcons::check);
    button.resize(button.sizeHint());
    const QImage idle = grabImage(button);
    const int idleWidth = button.sizeHint().width();
    button.setBusy(true);
    // The limit is tested to the millisecond: nothing at 299 and the spinner at 300. The 700 ms of
    // frames that follow complete the second.
    time.advance(299ms);
    EXPECT_FALSE(button.isSpinnerShown());
    EXPECT_EQ(grabImage(button), idle) << "the busy button keeps its look until then";
    time.advance(1ms);
    EXPECT_TRUE(button.isSpinnerShown());
    EXPECT_TRUE(time.wantsFrames()) << "the spinner turns";
    runFrames(time, 700ms);
    EXPECT_TRUE(button.isSpinnerShown());

    // The spinner is 18 across where the 16 icon was; the label is still there.
    EXPECT_EQ(button.sizeHint().width(), idleWidth + 2);
    // No layout manages this button, so it has to be given its new hint by hand before it is
    // grabbed.
    button.resize(button.sizeHint());
    const QImage busy = grabImage(button);
    EXPECT_NE(busy, idle);
    const QRectF visual = button.visualRect();
    // The spinner lies left of the label, so ink to the right of the centre can only be label
    // text.
    const auto [inkLeft, inkRight] =
        inkColumns(busy, visual.adjusted(8, 4, -8, -4), Palette::light().brand);
    Q_UNUSED(inkLeft);
    EXPECT_GT(inkRight, visual.center().x() + 5) << "the label is still shown";

    button.setBusy(false);
    EXPECT_FALSE(button.isSpinnerShown());
    // A frame request that outlived the spinner would keep the clock ticking for a button that no
    // longer moves.
    EXPECT_FALSE(time.wantsFrames());
}

TEST_F(ButtonsTest, BusyButtonsIgnoreClicksEnterAndTabButKeepTheirColours) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new SecondaryButton(QStringLiteral("Before"));
    auto* busy = new PrimaryButton(QStringLiteral("Pay"));
    auto* after = new SecondaryButton(QStringLiteral("After"));
    int taps = 0;
    // The neighbours need handlers too: without one they would be disabled, and the Tab step below
    // could not tell a skipped busy button from a row with nowhere to go.
    before->setOnTap([] {});
    busy->setOnTap([&] { ++taps; });
    after->setOnTap([] {});
    for (auto* button : std::initializer_list<QWidget*>{before, busy, after}) {
        layout->addWidget(button);
    }
    showActive(window);
    // Focus is placed before the button turns busy, so the test covers losing it and not just
    // refusing it.
    busy->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(busy->hasFocus());

    busy->setBusy(true);
    EXPECT_FALSE(busy->hasFocus()) << "a busy button leaves the focus order";
    click(*busy);
    key(*busy, Qt::Key_Return);
    // The pointer stays over the button while the colours are read, so a hover tint on a busy
    // button would show up here.
    hover(*busy);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(busy->displayedFillColor().rgba(), Palette::light().brand.rgba());
    EXPECT_EQ(busy->foregroundColor().rgba(), Palette::light().onBrand.rgba());
    EXPECT_EQ(busy->cursor().shape(), Qt::ArrowCursor);

    before->setFocus(Qt::TabFocusReason);
    tab(window);
    EXPECT_TRUE(after->hasFocus()) << "Tab skips the busy button";

    // The same node is asked again once the button is idle, so its state must be read live from
    // the button.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(busy);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_TRUE(node->state().disabled);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Pay"));

    busy->setBusy(false);
    click(*busy);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(node->state().disabled);
}

TEST_F(ButtonsTest, DisabledButtonsShowTheirDisabledLookAndAreAnnouncedAsDisabled) {
    const Palette& p = Palette::light();
    // No handler is set, and that alone disables the button.
    PrimaryButton primary(QStringLiteral("Next"));
    EXPECT_EQ(primary.displayedFillColor().rgba(), p.brandSoft.rgba());
    EXPECT_EQ(primary.foregroundColor().rgba(), withAlpha(p.brand, 0.5).rgba());
    EXPECT_EQ(primary.cursor().shape(), Qt::ArrowCursor);

    // The envelope button takes its disabled look from the claimed envelope's colours and switches
    // to the open ones as soon as it has a handler.
    EnvelopeButton envelope(QStringLiteral("Open"));
    EXPECT_EQ(envelope.displayedFillColor().rgba(), p.envelopeClaimed.face.rgba());
    EXPECT_EQ(envelope.foregroundColor().rgba(), p.envelopeClaimed.titleText.rgba());
    envelope.setOnTap([] {});
    EXPECT_EQ(envelope.displayedFillColor().rgba(), p.envelope.face.rgba());
    EXPECT_EQ(envelope.foregroundColor().rgba(), p.envelope.titleText.rgba());

    // The danger button keeps its full colours when disabled, so its accessible state has to tell
    // the difference.
    DangerButton danger(QStringLiteral("Delete"));
    EXPECT_EQ(danger.foregroundColor().rgba(), p.onBrand.rgba());
    EXPECT_EQ(danger.displayedFillColor().rgba(), p.danger.rgba());

    for (FilledButton* button : std::initializer_list<FilledButton*>{&primary, &danger}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_TRUE(node->state().disabled);
        EXPECT_EQ(node->text(QAccessible::Name), button->label());
    }
}

TEST_F(ButtonsTest, SecondaryButtonLiesOnASurfaceBodyUnlessFilled) {
    const Palette& p = Palette::dark();
    designColors().setPalette(p);
    SecondaryButton button(QStringLiteral("Cancel"));
    button.setOnTap([] {});
    button.setWide(false);
    button.resize(120, 54);
    // Left of the centred label and half-way down the 54 frame, so the pixel shows the body and no
    // text.
    const QPointF inside(10, 27);
    EXPECT_EQ(pixelAt(button, inside).rgb(), p.surface.rgb());
    button.setFilled(true);
    EXPECT_EQ(pixelAt(button, inside).rgb(), p.fill.rgb());
}

TEST_F(ButtonsTest, TextLinkButtonIsHalfTransparentAndShowsTheArrowWhenDisabled) {
    TextLinkButton link(QStringLiteral("Forgot password?"));
    // Without a handler the brand colour is shown at half opacity; setting one restores it and the
    // hand cursor at once.
    EXPECT_EQ(link.foregroundColor().rgba(), withAlpha(Palette::light().brand, 0.5).rgba());
    EXPECT_EQ(link.cursor().shape(), Qt::ArrowCursor);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&link);
    EXPECT_TRUE(node->state().disabled);
    int taps = 0;
    link.setOnTap([&] { ++taps; });
    EXPECT_EQ(link.foregroundColor().rgba(), Palette::light().brand.rgba());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    // It takes only its own size, centred, however much room it gets.
    const double width = labelWidth(QStringLiteral("Forgot password?"), designText().link) + 16;
    link.resize(400, 100);
    EXPECT_NEAR(link.visualRect().width(), width, 0.01);
    EXPECT_NEAR(link.visualRect().center().x(), 200, 0.01);
    click(link);
    EXPECT_EQ(taps, 1);

    // A tap whose work completes later makes it just as enabled.
    TextLinkButton later(QStringLiteral("Cancel"));
    later.setOnTapAsync([]() -> QCoro::Task<void> { co_return; });
    EXPECT_EQ(later.foregroundColor().rgba(), Palette::light().brand.rgba());
    EXPECT_EQ(later.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&later)->state().disabled);
}

TEST_F(ButtonsTest, CircleIconButtonShowsA42CircleInItsTapSquare) {
    CircleIconButton button(DesignIcons::search, QStringLiteral("Search"));
    // The widget is a square of the tap side and the inset leaves a 42 circle in it: a side of 48
    // would give an inset of 3.
    const int side = static_cast<int>(CircleIconButton::tapTargetSide());
    EXPECT_EQ(button.size(), QSize(side, side));
    const auto& circle = std::get<InsetCircleBorder>(button.shape());
    EXPECT_EQ(circle.inset, (side - 42) / 2.0);
    EXPECT_EQ(outerPath(button.shape(), QRectF(0, 0, side, side)).boundingRect().width(), 42);

    int taps = 0;
    button.setOnTap([&] { ++taps; });
    click(button, {1, 1}); // the ring of hit area outside the circle
    EXPECT_EQ(taps, 1);

    const Palette& p = Palette::light();
    struct Case {
        CircleIconButtonFill fill;
        QColor icon;
        // The fill is compared by address, which tells the shared styles apart whatever their
        // colours. The surface and link cases use the same fill and differ in the icon colour
        // alone.
        const PressableStyle* pressable;
    };
    for (const auto& c : {Case{CircleIconButtonFill::surface, p.textPrimary, &fills::surface},
                          Case{CircleIconButtonFill::muted, p.textPrimary, &fills::muted},
                          Case{CircleIconButtonFill::accent, p.onBrandSoft, &fills::primarySoft},
                          Case{CircleIconButtonFill::danger, p.danger, &fills::danger},
                          Case{CircleIconButtonFill::link, p.brand, &fills::surface}}) {
        button.setCircleFill(c.fill);
        EXPECT_EQ(button.iconColor().rgba(), c.icon.rgba());
        EXPECT_EQ(&button.fill(), c.pressable);
    }
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Search"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
