/*
 * Checks the small marks and notices of the kit: unread badges, tags, the join divider and the
 * empty state. Most tests give a widget a fixed size, then compare the geometry, wording and
 * colours it reports with numbers worked out from that size and with the light palette. The badge
 * is also painted, since its rounded shape shows only in pixels. Tests that look at colours use
 * the fixture, which puts the light palette in force before and after each of them.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/join_divider.h"
#include "app/widgets/tags.h"
#include "app/widgets/unread_badge.h"
#include "tests/app/widgets/kit_test_support.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

class MarksTest : public ::testing::Test {
protected:
    // Set beforehand too, so the colours expected here do not depend on what an earlier test left
    // in force.
    void SetUp() override { designColors().setPalette(Palette::light()); }
    void TearDown() override { designColors().setPalette(Palette::light()); }

    FakeTime time;
};

// 99 is the last count written out; from 100 on the text stays "99+", however large the count.
TEST(UnreadBadgeLabel, CapsAt99) {
    const std::pair<int, const char*> cases[] = {
        {1, "1"}, {9, "9"}, {99, "99"}, {100, "99+"}, {1234, "99+"}};
    for (const auto& [count, label] : cases) {
        EXPECT_EQ(UnreadBadge::label(count), QString::fromLatin1(label)) << count;
    }
}

// A single digit is narrower than the badge is high, so the width is raised to 22 and the shape
// becomes a circle. Longer labels may widen it, but the height stays 22, or 19 in the aggregate
// tone.
TEST_F(MarksTest, BadgeIsACircleForOneDigitAndAPillBeyond) {
    UnreadBadge one(7);
    EXPECT_EQ(one.sizeHint(), QSize(22, 22));
    UnreadBadge many(99);
    EXPECT_EQ(many.sizeHint().height(), 22);
    EXPECT_GE(many.sizeHint().width(), 22);
    UnreadBadge capped(100);
    EXPECT_GT(capped.sizeHint().width(), many.sizeHint().width()) << "\"99+\" is wider than \"99\"";
    UnreadBadge aggregate(3, UnreadBadgeTone::aggregate);
    EXPECT_EQ(aggregate.sizeHint().height(), 19);
    EXPECT_EQ(aggregate.background().rgba(), Palette::light().badge.rgba());
    EXPECT_EQ(one.background().rgba(), Palette::light().brand.rgba());

    // Painted as a stadium: the corners stay clear, the middle is the background.
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette white;
    // A known colour behind the pill makes the clear corner testable: pixel (0, 0) must be exactly
    // white.
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    auto* pill = new UnreadBadge(99, UnreadBadgeTone::normal, &window);
    pill->resize(pill->sizeHint());
    const QImage image = grabImage(*pill);
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb());
    // At half height the rounded end reaches the left edge, so x = 3 already lies inside the pill.
    EXPECT_EQ(image.pixel(3, image.height() / 2), Palette::light().brand.rgb());
}

TEST_F(MarksTest, TagsAre18HighInTheirTone) {
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
    const Palette& p = Palette::light();
    // Each tag is given its catalogue directly, so both languages can be checked side by side
    // without a switch.
    RoleTag owner(true, english);
    RoleTag admin(false, english);
    OfficialTag official(chinese);
    BotTag bot(english);
    EXPECT_EQ(owner.label(), QStringLiteral("Owner"));
    EXPECT_EQ(admin.label(), QStringLiteral("Admin"));
    EXPECT_EQ(official.label(), QStringLiteral("官方"));
    EXPECT_EQ(bot.label(), QStringLiteral("Bot"));
    EXPECT_EQ(owner.background().rgba(), p.ownerTagFill.rgba());
    EXPECT_EQ(owner.foreground().rgba(), p.ownerTagText.rgba());
    EXPECT_EQ(admin.background().rgba(), p.brandSoft.rgba());
    EXPECT_EQ(admin.foreground().rgba(), p.onBrandSoft.rgba());
    EXPECT_EQ(bot.background().rgba(), p.fill.rgba());
    for (Tag* tag : std::initializer_list<Tag*>{&owner, &admin, &official, &bot}) {
        EXPECT_EQ(tag->sizeHint().height(), 18);
        const double label = TextBlock(tag->label(), designText().tag).maxIntrinsicWidth();
        // The width is the text's unwrapped width plus 14, rounded up so the text is not cut: a
        // label of 25.2 gives 39.2 and so 40.
        EXPECT_EQ(tag->sizeHint().width(), static_cast<int>(std::ceil(label + 14)));
    }
    // Rewords the same tag object, which was built in Chinese.
    official.retranslate(english);
    EXPECT_EQ(official.label(), QStringLiteral("Official"));
}

// At a width of 600 the rules keep 16 from the edges and 8 from the caption, which is centred at
// 300. A caption 100 wide would span 250 to 350, leaving rules from 16 to 242 and from 358 to 584,
// both 226 long. The long caption shows that this does not depend on the text.
TEST_F(MarksTest, JoinDividerCentresItsCaptionBetweenEqualRules) {
    for (const char* caption : {"Today", "Alice joined the group through an invitation link"}) {
        JoinDivider divider(QString::fromUtf8(caption));
        divider.resize(600, divider.sizeHint().height());
        EXPECT_EQ(divider.height(), 26);
        const auto [left, right] = divider.ruleRects();
        EXPECT_DOUBLE_EQ(left.width(), right.width()) << caption;
        EXPECT_DOUBLE_EQ(left.left(), 16);
        EXPECT_DOUBLE_EQ(right.right(), 584);
        EXPECT_NEAR(divider.captionRect().center().x(), 300, 0.01);
        EXPECT_NEAR(divider.captionRect().left() - left.right(), 8, 0.01);
    }
}

// Leaving out the glyph selects the plain form: the message and action are passed in but neither
// appears, and the title alone sits at the middle of the 400 by 300 area.
TEST_F(MarksTest, EmptyStateWithoutAGlyphShowsOnlyItsTitle) {
    int taps = 0;
    EmptyState state({.title = QStringLiteral("No chats yet"),
                      .message = QStringLiteral("ignored"),
                      .action = EmptyStateAction{QStringLiteral("Retry"), [&] { ++taps; }}});
    state.resize(400, 300);
    EXPECT_EQ(state.button(), nullptr);
    EXPECT_TRUE(state.messageRect().isEmpty());
    EXPECT_EQ(state.secondaryColor().rgba(), Palette::light().textMuted.rgba());
    const QRectF title = state.titleRect();
    EXPECT_NEAR(title.center().x(), 200, 0.6);
    EXPECT_NEAR(title.center().y(), 150, 0.6);
    EXPECT_DOUBLE_EQ(title.height(), 22);
}

TEST_F(MarksTest, EmptyStateCutsItsMessageAfterTwoLinesAndLetsTheTitleWrap) {
    const QString longText = QStringLiteral(
        "Messages that match your search will show here once somebody writes them, which may "
        "take a while because nobody has written anything like that in this chat so far");
    EmptyState state({.glyph = DesignIcons::search, .title = longText, .message = longText});
    state.resize(500, 600);
    // Two lines of 21 are the most a message gets, so the rest of the long text is cut. The title
    // holds the same text without that limit.
    EXPECT_DOUBLE_EQ(state.messageRect().height(), 2 * 21);
    EXPECT_LE(state.messageRect().width(), 260);
    EXPECT_GT(state.titleRect().height(), 2 * 21) << "the title wraps freely";
    EXPECT_EQ(state.discRect().size(), QSizeF(96, 96));
    EXPECT_NEAR(state.discRect().center().x(), 250, 0.01);
    // The column is stacked from the top as disc, 16 of space, title, 8 of space, message.
    EXPECT_DOUBLE_EQ(state.titleRect().top() - state.discRect().bottom(), 16);
    EXPECT_DOUBLE_EQ(state.messageRect().top() - state.titleRect().bottom(), 8);
}

TEST_F(MarksTest, EmptyStateColoursAndButtonFollowTheBackground) {
    // Counts across both rounds of the loop, so the expected total is 1 after the first and 2
    // after the second.
    int taps = 0;
    for (const bool onSurface : {false, true}) {
        EmptyState state({.glyph = DesignIcons::error,
                          .title = QStringLiteral("Could not load"),
                          .message = QStringLiteral("Check the connection"),
                          .action = EmptyStateAction{QStringLiteral("Retry"), [&] { ++taps; }},
                          .onSurface = onSurface});
        state.resize(400, 500);
        state.show();
        EXPECT_EQ(state.secondaryColor().rgba(), onSurface ? Palette::light().textSecondary.rgba()
                                                           : Palette::light().textMuted.rgba());
        // Fatal on null, because the lines below dereference the button.
        ASSERT_NE(state.button(), nullptr);
        // Compares addresses, so the button must refer to the shared fill itself; an equal copy
        // would fail.
        EXPECT_EQ(&state.button()->fill(), onSurface ? &fills::muted : &fills::surface);
        // The button has whole-pixel coordinates while the message rectangle is fractional, hence
        // the tolerance of 1.
        EXPECT_NEAR(state.button()->y() - state.messageRect().bottom(), 20, 1);
        click(*state.button());
        EXPECT_EQ(taps, onSurface ? 2 : 1);
        // The column is centred in the space it is given.
        const double top = state.discRect().top();
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge: a
        // button at y = 300 and 44 high has bottom() 343 and ends at 344.
        const double bottom = state.button()->geometry().bottom() + 1;
        // Centred means equal space above and below: a column from 120 to 380 leaves 120 at the
        // top and 500 - 380 = 120 at the bottom.
        EXPECT_NEAR(top, 500 - bottom, 1.0);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
