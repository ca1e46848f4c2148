/*
 * Checks the bubble geometry with plain numbers instead of real fonts or images. Each test fills
 * an input record, plugs in fake measuring functions for text or asset, runs layOut and compares
 * the resulting rectangles. Some fakes also record the widths they were offered, which pins the
 * limit passed down as well as the size that comes back. The expected sums use a padding of 16 at
 * the sides and 12 at top and bottom, plus a border of 1 around incoming bubbles.
 */
#include "app/models/message_view/bubble_layout.h"

#include <gtest/gtest.h>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using Layout = MessageBubbleLayout;

constexpr QSizeF kStamp{40, 18};
constexpr double kLineHeight = 22;

// A text whose lines are given: the last one and the widest one, at any wrap width.
std::function<BubbleTextMetrics(double)> linesOf(double last, double longest, int lines,
                                                 std::vector<double>* wrapWidths = nullptr) {
    // The lambda copies its captures, but wrapWidths is copied as a pointer, so the vector must
    // outlive the layout call. The wrap width is recorded and otherwise ignored: a test has to
    // choose line widths that make sense for it.
    return [=](double wrapWidth) {
        if (wrapWidths) {
            wrapWidths->push_back(wrapWidth);
        }
        return BubbleTextMetrics{last, longest, lines * kLineHeight};
    };
}

std::function<QSizeF(double)> assetOf(QSizeF size, std::vector<double>* maxWidths = nullptr) {
    return [=](double maxWidth) {
        if (maxWidths) {
            maxWidths->push_back(maxWidth);
        }
        // Narrows to the offered width but keeps the height, so a limited asset does not keep its
        // proportions.
        return QSizeF(std::min(size.width(), maxWidth), size.height());
    };
}

// Sets the limits and the stamp but no text, asset or reply; each test adds the parts it needs.
BubbleLayoutInput textBubble(bool own) {
    BubbleLayoutInput input;
    input.own = own;
    input.available = 400;
    input.textMaxWidth = 300;
    input.mediaMaxWidth = 280;
    input.stampSize = kStamp;
    return input;
}

// Corners are listed top-left, top-right, bottom-left, bottom-right. Own bubbles are tight on the
// right and incoming ones on the left; the bottom corner joins in when the run continues.
TEST(BubbleCornersTest, SenderSideIsTightOnTopAndWhileTheRunContinues) {
    struct Case {
        bool runContinues;
        bool own;
        BubbleCorners expected;
    };
    const Case cases[] = {
        {false, true, {20, 6, 20, 20}},
        {true, true, {20, 6, 20, 6}},
        {false, false, {6, 20, 20, 20}},
        {true, false, {6, 20, 6, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Layout::cornersOf(c.runContinues, c.own), c.expected)
            << "runContinues " << c.runContinues << " own " << c.own;
    }
    // Each radius shrinks by 2 but stops at zero: 1 becomes 0, not -1.
    EXPECT_EQ((BubbleCorners{6, 20, 1, 20}.reducedBy(2)), (BubbleCorners{4, 18, 0, 18}));
}

TEST(StampFitTest, TheStampSharesTheLastLineOnlyWhenBothFitTheRoom) {
    // The 40 by 18 stamp plus a gap of 8 beside it and 4 above it.
    const QSizeF reserve(48, 22);
    // Exactly at the room: fits, the text keeps its height.
    EXPECT_EQ(fitStampOnLastLine({52, 120, 44}, reserve, 100), QSizeF(120, 44));
    // The last line widened by the stamp is the widest line.
    EXPECT_EQ(fitStampOnLastLine({90, 60, 22}, reserve, 200), QSizeF(138, 22));
    // One past the room: a line of its own.
    EXPECT_EQ(fitStampOnLastLine({52.5, 120, 44}, reserve, 100), QSizeF(120, 66));
    // No lines at all.
    EXPECT_EQ(fitStampOnLastLine({0, 0, 0}, reserve, 100), QSizeF(48, 0));
}

TEST(MessageBubbleLayoutTest, OneLineOwnTextCarriesTheStampOnItsLine) {
    BubbleLayoutInput input = textBubble(true);
    // Last line and widest line are equal, so the stamp reserve alone decides the width: 100 + 48
    // = 148 for the text box.
    input.measureText = linesOf(100, 100, 1);
    const BubbleLayout layout = Layout::layOut(input);
    EXPECT_EQ(layout.border, 0);
    // The last line, a gap of 8 and the stamp.
    EXPECT_DOUBLE_EQ(layout.innerWidth, 100 + 8 + 40 + 32);
    EXPECT_DOUBLE_EQ(layout.size.height(), kLineHeight + 24);
    ASSERT_TRUE(layout.text);
    EXPECT_EQ(*layout.text, QRectF(16, 12, 148, kLineHeight));
    EXPECT_DOUBLE_EQ(layout.textWrapWidth, 300 - 32);
    // 16 from the right and 12 from the bottom.
    EXPECT_EQ(layout.stamp, QRectF(180 - 16 - 40, 46 - 12 - 18, 40, 18));
}

TEST(MessageBubbleLayoutTest, LastLineTooLongForTheStampGrowsTheTextBox) {
    BubbleLayoutInput input = textBubble(true);
    input.measureText = linesOf(260, 268, 3);
    const BubbleLayout layout = Layout::layOut(input);
    ASSERT_TRUE(layout.text);
    // 260 + 48 fits the stamp room (400 - 32): the reserve widens the bubble past the wrap width.
    EXPECT_DOUBLE_EQ(layout.text->height(), 3 * kLineHeight);
    EXPECT_DOUBLE_EQ(layout.innerWidth, 260 + 48 + 32);

    input.available = 300; // stamp room 268 now
    const BubbleLayout tight = Layout::layOut(input);
    // The last line now needs 260 + 48 = 308 but has 268, so the stamp gets a row of 22 below the
    // three lines: 66 + 22 = 88.
    EXPECT_DOUBLE_EQ(tight.text->height(), 3 * kLineHeight + 18 + 4);
    EXPECT_DOUBLE_EQ(tight.innerWidth, 268 + 32);
    EXPECT_DOUBLE_EQ(tight.stamp.bottom(), tight.size.height() - 12);
}

TEST(MessageBubbleLayoutTest, TextWidthStaysWithinTheTextMaximumButForTheStampReserve) {
    std::vector<double> wraps;
    BubbleLayoutInput input = textBubble(false);
    // The short last line needs only 10 + 48 = 58, so the widest line, 266, sets the width.
    input.measureText = linesOf(10, 266, 2, &wraps);
    const BubbleLayout wrapped = Layout::layOut(input);
    // Incoming: the border takes 1 on each side of the wrap width.
    EXPECT_EQ(wraps, std::vector<double>{300 - 2 - 32});
    EXPECT_DOUBLE_EQ(wrapped.innerWidth, 266 + 32);
    EXPECT_LE(wrapped.innerWidth, 300 - 2);

    // A full last line with the stamp beside it may go up to the available width.
    input.measureText = linesOf(266, 266, 2);
    const BubbleLayout widened = Layout::layOut(input);
    // 266 + 48 = 314 is within the room of 400 - 2 - 32 = 366, so the bubble passes the text
    // maximum of 300.
    EXPECT_DOUBLE_EQ(widened.innerWidth, 266 + 48 + 32);
    EXPECT_LE(widened.size.width(), 400);

    // A tiny text is never narrower than the stamp.
    input.measureText = linesOf(4, 4, 1);
    EXPECT_DOUBLE_EQ(Layout::layOut(input).innerWidth, 4 + 48 + 32);
}

TEST(MessageBubbleLayoutTest, IncomingBubbleHasABorderAndSmallerClipRadii) {
    BubbleLayoutInput input = textBubble(false);
    input.measureText = linesOf(100, 100, 1);
    const BubbleLayout layout = Layout::layOut(input);
    EXPECT_EQ(layout.border, 1);
    EXPECT_DOUBLE_EQ(layout.size.width(), layout.innerWidth + 2);
    EXPECT_DOUBLE_EQ(layout.size.height(), kLineHeight + 24 + 2);
    EXPECT_EQ(layout.corners, (BubbleCorners{6, 20, 20, 20}));
    // The clip follows the inside of the border, so each radius is 1 smaller than the outer one.
    EXPECT_EQ(layout.clipCorners, (BubbleCorners{5, 19, 19, 19}));
    EXPECT_EQ(layout.text->topLeft(), QPointF(17, 13));
}

TEST(MessageBubbleLayoutTest, PhotoWithoutTextIsExactlyAsWideAsThePhoto) {
    std::vector<double> maxWidths;
    BubbleLayoutInput input = textBubble(true);
    input.asset = BubbleAssetKind::media;
    input.measureAsset = assetOf({240, 180}, &maxWidths);
    const BubbleLayout layout = Layout::layOut(input);
    // Media gets the full media maximum, with no padding taken off, because it reaches the
    // bubble's edges.
    EXPECT_EQ(maxWidths, std::vector<double>{280});
    EXPECT_TRUE(layout.mediaLaid);
    EXPECT_EQ(layout.size, QSizeF(240, 180));
    EXPECT_EQ(*layout.asset, QRectF(0, 0, 240, 180));
    EXPECT_EQ(layout.assetCorners, layout.clipCorners);
    // Over the photo: 8 from the right and 6 from the bottom.
    EXPECT_TRUE(layout.stampOverMedia);
    EXPECT_EQ(layout.stamp, QRectF(240 - 8 - 40, 180 - 6 - 18, 40, 18));
}

TEST(MessageBubbleLayoutTest, PhotoWithReplyAndTextInsetsAllButThePhoto) {
    std::vector<double> wraps;
    BubbleLayoutInput input = textBubble(false);
    input.runContinues = true;
    input.asset = BubbleAssetKind::media;
    input.measureAsset = assetOf({240, 180});
    input.replyHeight = 44;
    input.measureText = linesOf(50, 120, 2, &wraps);
    const BubbleLayout layout = Layout::layOut(input);
    // The photo fixes the bubble's width, so the text wraps to 240 less padding and not to the
    // text maximum.
    EXPECT_EQ(wraps, std::vector<double>{240 - 32});
    EXPECT_DOUBLE_EQ(layout.innerWidth, 240);
    EXPECT_EQ(*layout.reply, QRectF(17, 13, 208, 44));
    EXPECT_EQ(*layout.asset, QRectF(1, 1 + 12 + 44 + 12, 240, 180));
    EXPECT_EQ(*layout.text, QRectF(17, layout.asset->bottom() + 12, 208, 2 * kLineHeight));
    EXPECT_EQ(layout.assetCorners, (BubbleCorners{16, 16, 16, 16}));
    // The stamp adds no height: 50 + 48 = 98 fits within 208, so it sits beside the last line. The
    // total is 318.
    EXPECT_DOUBLE_EQ(layout.size.height(), 2 + 12 + 44 + 12 + 180 + 12 + 44 + 12);
    EXPECT_FALSE(layout.stampOverMedia);
    EXPECT_DOUBLE_EQ(layout.stamp.right(), 1 + 240 - 16);
}

TEST(MessageBubbleLayoutTest, MediaCornersFollowWhatSurroundsTheMedia) {
    BubbleLayoutInput input = textBubble(true);
    input.asset = BubbleAssetKind::media;
    input.measureAsset = assetOf({240, 180});
    input.replyHeight = 44;
    // The reply above takes the photo away from the bubble's top, so its upper corners become 16
    // while the lower ones keep the bubble's 20.
    EXPECT_EQ(Layout::layOut(input).assetCorners, (BubbleCorners{16, 16, 20, 20}));
    input.replyHeight.reset();
    input.measureText = linesOf(50, 50, 1);
    // The reverse case: text below changes the lower corners, and the upper ones keep the bubble's
    // 20 and 6.
    EXPECT_EQ(Layout::layOut(input).assetCorners, (BubbleCorners{20, 6, 16, 16}));
}

TEST(MessageBubbleLayoutTest, FileWithoutTextKeepsAStripForTheStamp) {
    std::vector<double> maxWidths;
    BubbleLayoutInput input = textBubble(true);
    input.asset = BubbleAssetKind::file;
    input.measureAsset = assetOf({220, 56}, &maxWidths);
    const BubbleLayout layout = Layout::layOut(input);
    // Unlike media, a file card sits inside the padding, so it is offered 248 rather than 280.
    EXPECT_EQ(maxWidths, std::vector<double>{280 - 32});
    EXPECT_FALSE(layout.mediaLaid);
    EXPECT_DOUBLE_EQ(layout.innerWidth, 220 + 32);
    EXPECT_EQ(*layout.asset, QRectF(16, 12, 220, 56));
    // The strip is the stamp's 18 plus the gap of 4, which makes the bubble 102 high.
    EXPECT_DOUBLE_EQ(layout.size.height(), 12 + 56 + 18 + 4 + 12);
    EXPECT_EQ(layout.stamp.bottomRight(), QPointF(252 - 16, layout.size.height() - 12));
}

TEST(MessageBubbleLayoutTest, FileWithTextHasAGapBetweenCardAndText) {
    BubbleLayoutInput input = textBubble(true);
    input.asset = BubbleAssetKind::file;
    input.measureAsset = assetOf({220, 56});
    input.measureText = linesOf(40, 40, 1);
    const BubbleLayout layout = Layout::layOut(input);
    EXPECT_DOUBLE_EQ(layout.text->top(), 12 + 56 + 8);
    EXPECT_DOUBLE_EQ(layout.size.height(), 12 + 56 + 8 + kLineHeight + 12);
}

TEST(MessageBubbleLayoutTest, StreamWidthsWidenTheTextForLargeTextOnNarrowLayouts) {
    // At width 500 the text may take 78 percent and media 75 percent, and the outer cap is 500
    // less the 38 passed in.
    const auto narrow = Layout::streamWidths(500, false, 17, 38);
    EXPECT_DOUBLE_EQ(narrow.textMax, 390);
    EXPECT_DOUBLE_EQ(narrow.mediaMax, 375);
    EXPECT_DOUBLE_EQ(narrow.outerCap, 462);
    // Size 23 raises the text share to 86 percent, but with the flag true it stays at 78. The size
    // at which the change happens is not pinned here.
    EXPECT_DOUBLE_EQ(Layout::streamWidths(500, false, 23, 38).textMax, 430);
    EXPECT_DOUBLE_EQ(Layout::streamWidths(500, true, 23, 38).textMax, 390);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
