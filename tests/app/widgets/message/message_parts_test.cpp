/*
 * Checks the small widgets that surround a message: the reply pill, the pinned banner, the mark of
 * a quoted envelope, the search result row and the sender view. Colours and sizes are compared
 * with values worked out from the palette and the text styles, while gestures are sent as mouse
 * events and counted by callbacks. The palette behind designColors() is shared by the tests, so
 * those that compare palette colours set the light one first.
 */
#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/avatar.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/message/message_reply_pill.h"
#include "app/widgets/message/message_search_row.h"
#include "app/widgets/message/message_sender_view.h"
#include "app/widgets/message/pinned_banner.h"
#include "app/widgets/message/quoted_content_row.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/message_samples.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A release names the button that went up but reports no button as still held, which is how Qt
// describes the state after the event. Press and release are separate calls, so a test can let
// fake time pass between them for a long press.
void mouseAt(QWidget& widget, QEvent::Type type, Qt::MouseButton button, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease
                                         ? Qt::MouseButtons(Qt::NoButton)
                                         : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at), button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(MessageReplyPillTest, ColoursFollowWhereThePillIs) {
    designColors().setPalette(Palette::light());
    MessageReply reply = test::sampleReply(42, QStringLiteral("Lunch\n\nat noon?"));
    // The accent passed in is used as it is, and the fill is the primary text colour at a tenth of
    // its strength. The sender has both the name "Lin" and the nickname "Lin Wei", and the
    // nickname is shown. The blank line in the quote folds into one space, so the text fits on a
    // single line.
    const MessageReplyPill own(reply, true, QColor(Qt::white));
    EXPECT_EQ(own.accentColor(), QColor(Qt::white));
    EXPECT_EQ(own.fillColor(), withAlpha(Palette::light().textPrimary, 0.1));
    EXPECT_EQ(own.senderName(), QStringLiteral("Lin Wei"));
    EXPECT_EQ(own.quotedText(), QStringLiteral("Lunch at noon?"));

    // With no accent passed and no colour on the sender, the accent falls back to the tertiary
    // text colour.
    const MessageReplyPill composer(reply, false, std::nullopt);
    EXPECT_EQ(composer.fillColor(), Palette::light().divider);
    EXPECT_EQ(composer.accentColor(), Palette::light().textTertiary);

    // A colour of the sender's own comes before that fallback. The reply is changed only after
    // `composer` was built from it, and a new pill is made to see the change.
    reply.sender = test::sampleMember(3, QStringLiteral("Bot"), {.color = QColor(Qt::darkGreen)});
    EXPECT_EQ(MessageReplyPill(reply, false, std::nullopt).accentColor(), QColor(Qt::darkGreen));
    // Two one-line texts with a gap of 4, inset 4 above and below.
    EXPECT_DOUBLE_EQ(composer.height(), 4 + 18 + 4 + 18 + 4);
}

// Builds a banner whose callbacks write to `taps` and `menus`, so a test can check both which
// gesture was recognised and in what order. The callbacks point to the fixture, so a banner must
// not outlive the test that made it.
class PinnedBannerTest : public ::testing::Test {
protected:
    std::unique_ptr<PinnedBanner> make(bool withMenu) {
        PinnedBanner::Actions actions;
        actions.onTap = [this] { taps.push_back(QStringLiteral("tap")); };
        actions.onLabelTap = [this] { taps.push_back(QStringLiteral("label")); };
        // A banner without a menu is one whose onMenu callback is left empty; there is no separate
        // switch for it.
        if (withMenu) {
            actions.onMenu = [this](QPoint at) { menus.push_back(at); };
        }
        QuotedContent content{QStringLiteral("The meeting moved to Friday"), {}, false, {}};
        auto banner = std::make_unique<PinnedBanner>(
            content, Phrase(&AppLocalizations::viewAllPins), std::move(actions));
        // The banner is a window of its own here with no layout around it, so it is given the
        // height it asks for at this width.
        banner->resize(400, banner->heightForWidth(400));
        test::showActive(*banner);
        return banner;
    }

    // Stands in for real waiting: a test moves it on by hand to turn a press into a long press.
    test::FakeTime time;
    std::vector<QString> taps;
    std::vector<QPoint> menus;
};

// A quoted envelope is marked by the envelope card itself, small: the envelope form's emblem in
// the palette's first envelope look, 32 high and of the card's proportions.
TEST(QuotedContentRowTest, AQuotedEnvelopeShowsTheEnvelopeEmblem) {
    designColors().setPalette(Palette::light());
    QuotedContent content;
    content.text = QStringLiteral("Red envelope");
    // The envelope decides the mark even though the content has text as well.
    content.envelope = MessageEnvelope{QStringLiteral("G-1"), 7};
    const QuotedContentRow row(content, std::nullopt);
    ASSERT_EQ(row.mark(), QuotedContentRow::Mark::envelope);
    const QRectF box(0, 0, QuotedContentRow::kEnvelopeAspect * QuotedContentRow::kMarkSide,
                     QuotedContentRow::kMarkSide);
    // Both drawings start from the same blank image and the same hints, so any differing pixel
    // comes from the paint calls themselves. The fill is needed because a new QImage holds
    // undefined pixels.
    const auto painted = [&](const std::function<void(QPainter&)>& paint) {
        QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The hints the row paints with.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paint(painter);
        return image;
    };
    // The row is handed a strip 200 wide, far wider than the emblem. The images match only if it
    // still draws the emblem at the left end and in its own proportions, without stretching it.
    const QImage mark = painted(
        [&](QPainter& painter) { row.paintMark(painter, QRectF(0, 0, 200, box.height())); });
    const QImage emblem = painted([&](QPainter& painter) {
        paintEnvelopeEmblem(painter, box, designColors().palette().envelope);
    });
    EXPECT_EQ(mark, emblem);
}

TEST_F(PinnedBannerTest, TapsOnTheBannerAndOnItsLabel) {
    auto banner = make(true);
    test::click(*banner, QPointF(300, 20));
    // The label lies on the banner, yet this click adds only "label": a tap on the label does not
    // count as a tap on the banner too.
    test::click(*banner, banner->labelRect().center());
    EXPECT_EQ(taps, (std::vector<QString>{QStringLiteral("tap"), QStringLiteral("label")}));
}

TEST_F(PinnedBannerTest, MenuBySecondaryClickOrLongPress) {
    auto banner = make(true);
    const QPointF at(250, 20);
    mouseAt(*banner, QEvent::MouseButtonPress, Qt::RightButton, at);
    mouseAt(*banner, QEvent::MouseButtonRelease, Qt::RightButton, at);
    ASSERT_EQ(menus.size(), 1u);
    // A secondary click reports the point of the pointer, in screen coordinates.
    EXPECT_EQ(menus[0], banner->mapToGlobal(at).toPoint());
    mouseAt(*banner, QEvent::MouseButtonPress, Qt::LeftButton, at);
    // The button is still down while the time passes, which makes this a long press.
    time.advance(500ms);
    mouseAt(*banner, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    ASSERT_EQ(menus.size(), 2u);
    // A long press reports the middle of the banner and not the finger: for a width of 400 that is
    // x 200, although the press was at 250.
    EXPECT_EQ(menus[1], banner->mapToGlobal(QRectF(banner->rect()).center()).toPoint());
    // The release that ends a long press must not be taken for a tap.
    EXPECT_TRUE(taps.empty());
}

TEST_F(PinnedBannerTest, WithoutAMenuNeitherGestureDoesAnything) {
    auto banner = make(false);
    const QPointF at(250, 20);
    mouseAt(*banner, QEvent::MouseButtonPress, Qt::RightButton, at);
    mouseAt(*banner, QEvent::MouseButtonRelease, Qt::RightButton, at);
    mouseAt(*banner, QEvent::MouseButtonPress, Qt::LeftButton, at);
    // Longer than the 500 ms that bring up the menu in the test above, so a long press would have
    // been noticed by now.
    time.advance(600ms);
    EXPECT_TRUE(menus.empty());
}

TEST_F(PinnedBannerTest, WideLayoutKeepsTheChipBarHeight) {
    auto banner = make(false);
    const int narrow = banner->heightForWidth(400);
    const double text = designText().bannerSnippet.lineHeight() + designText().detail.lineHeight();
    // Two lines of text plus 24 and 1, rounded up to whole pixels. Line heights of 18 and 16.5
    // would give 59.5 and so a height of 60.
    EXPECT_EQ(narrow, static_cast<int>(std::ceil(text + 24 + 1)));
    // The wide layout changes the height, so it is asked for again. Only a lower bound is checked
    // here.
    banner->setWideLayout(true);
    EXPECT_GE(banner->heightForWidth(400),
              static_cast<int>(std::floor(layout::wideFolderBarHeight(1.0) - 1 + 1)));
}

TEST(MessageSearchRowTest, FarHitsAreBroughtIntoViewAndClicksTap) {
    int taps = 0;
    const QString snippet = QStringLiteral(
        "We talked about many things over the long weekend and finally the budget came up");
    // The hit is given as a start and an end just past it, so the six letters of "budget" end at
    // `at` + 6.
    const qsizetype at = snippet.indexOf(QStringLiteral("budget"));
    MessageSearchRow row(new QWidget, QStringLiteral("Lin Wei"), nullptr, QStringLiteral("09:05"),
                         snippet, {{at, at + 6}}, [&taps] { ++taps; });
    // Too narrow for the whole sentence, and the hit is near its end, so the row has to cut text
    // from the front to show it.
    row.resize(260, row.sizeHint().height());
    test::showActive(row);
    const SearchSnippet::Fitted shown = row.shownSnippet();
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("…")));
    ASSERT_EQ(shown.ranges.size(), 1u);
    // The ranges count from the start of the shortened text, ellipsis included, and not from the
    // original snippet. Keeping the old offsets would highlight the wrong letters.
    EXPECT_EQ(shown.text.mid(shown.ranges[0].start, 6), QStringLiteral("budget"));
    EXPECT_GE(row.height(), 64);
    test::click(row);
    EXPECT_EQ(taps, 1);
}

TEST(MessageSenderViewTest, SelectingShiftsTheAvatarAndIgnoresTaps) {
    bool selecting = false;
    // Handed to the view by pointer and declared before it, so it is still there when the view is
    // destroyed.
    vexo::PublicEmitter selection;
    int taps = 0;
    MessageSenderView view(
        test::sampleMember(9, QStringLiteral("Lin")), [&taps] { ++taps; },
        [&selecting] { return selecting; }, &selection);
    view.resize(view.sizeHint());
    test::showActive(view);
    EXPECT_EQ(MessageSenderView::column(), 38);
    EXPECT_EQ(view.avatar().geometry().left(), 16);
    test::click(view, QPointF(30, 16));
    EXPECT_EQ(taps, 1);
    // Setting the flag alone tells the view nothing. It reads the state through the function it
    // was given, and the notification is its cue to do so.
    selecting = true;
    selection.notifyListeners();
    // The avatar moves 32 to the right, from 16 to 48. The click below moves by the same amount,
    // from x 30 to 62, so it hits the same spot on the avatar and the unchanged count is due to
    // the selection mode.
    EXPECT_EQ(view.avatar().geometry().left(), 48);
    // The wanted size is asked for again after the shift, so that the click at x 62 can fall
    // inside the view.
    view.resize(view.sizeHint());
    test::click(view, QPointF(62, 16));
    EXPECT_EQ(taps, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
