/*
 * Turns measured sizes into the rectangles and corner radii of one bubble. layOut hands the column
 * to the media or the inset helper, which calls the measuring callbacks, stacks reply, asset and
 * text downwards and returns the inner width and the height without the border. layOut then adds
 * the border, derives the corners from the parts that were placed, and puts the stamp at the
 * bottom right. The rectangles are measured from the outer corner, so the helpers start at the
 * border although the height they return leaves it out.
 */
#include "app/models/message_view/bubble_layout.h"

#include <algorithm>

namespace tovik {

BubbleCorners BubbleCorners::reducedBy(double amount) const {
    const auto less = [amount](double radius) { return std::max(0.0, radius - amount); };
    return {less(topLeft), less(topRight), less(bottomLeft), less(bottomRight)};
}

QSizeF fitStampOnLastLine(const BubbleTextMetrics& text, QSizeF stampReserve, double stampRoom) {
    // With a last line of 100, a reserve of 48 and room for 200, the stamp shares the line and the
    // width is at least 148. A last line of 180 would need 228, so the height grows by the reserve
    // instead.
    const double withStamp = text.lastLineWidth + stampReserve.width();
    if (withStamp <= stampRoom) {
        return {std::max(text.longestLineWidth, withStamp), text.height};
    }
    return {std::max(text.longestLineWidth, text.lastLineWidth),
            text.height + stampReserve.height()};
}

BubbleCorners MessageBubbleLayout::cornersOf(bool runContinues, bool own) {
    const double senderBottom = runContinues ? kTightCornerRadius : kCornerRadius;
    if (own) {
        // The order is top left, top right, bottom left, bottom right: own bubbles are tight on
        // the right, incoming ones on the left.
        return {kCornerRadius, kTightCornerRadius, kCornerRadius, senderBottom};
    }
    return {kTightCornerRadius, kCornerRadius, senderBottom, kCornerRadius};
}

MessageBubbleLayout::StreamWidths MessageBubbleLayout::streamWidths(double streamWidth,
                                                                    bool wideLayout,
                                                                    double messageTextSize,
                                                                    double senderColumn) {
    // A stream of 1000 gives text 780, or 860 when the layout is not wide and the text size is 23
    // or more.
    const double textShare = wideLayout || messageTextSize < 23 ? 0.78 : 0.86;
    return {textShare * streamWidth, 0.75 * streamWidth, streamWidth - senderColumn};
}

BubbleLayout MessageBubbleLayout::layOut(const BubbleLayoutInput& input) {
    const double border = input.own ? 0 : 1;
    BubbleLayout layout = input.asset == BubbleAssetKind::media ? layOutMedia(input, border)
                                                                : layOutInset(input, border);
    layout.border = border;
    layout.corners = cornersOf(input.runContinues, input.own);
    // The content sits inside the border, so its curve is smaller by that much: an outline of 20
    // with a border of 1 clips at 19.
    layout.clipCorners = layout.corners.reducedBy(border);
    // The helpers leave the width at 0; it is filled in here, and the stamp below relies on this
    // outer height.
    layout.size = {layout.innerWidth + 2 * border, layout.size.height() + 2 * border};
    if (layout.asset) {
        layout.assetCorners = layout.clipCorners;
        // An asset edge that faces the reply or the text takes the inner radius; the other corners
        // keep the clip radii.
        if (layout.reply) {
            layout.assetCorners.topLeft = layout.assetCorners.topRight = kInnerMediaRadius;
        }
        if (layout.text) {
            layout.assetCorners.bottomLeft = layout.assetCorners.bottomRight = kInnerMediaRadius;
        }
    }
    // The stamp hugs the bottom-right corner of the column; over bare media it sits closer.
    layout.stampOverMedia = layout.mediaLaid && !layout.text;
    const double right = layout.stampOverMedia ? 8 : kInsetX;
    const double bottom = layout.stampOverMedia ? 6 : kInsetY;
    const QSizeF stamp = input.stampSize;
    // For an own bubble 300 by 200 with bare media and a stamp of 40 by 14, the stamp lands at x
    // 252 and y 180.
    layout.stamp = QRectF(QPointF(border + layout.innerWidth - right - stamp.width(),
                                  layout.size.height() - border - bottom - stamp.height()),
                          stamp);
    return layout;
}

BubbleLayout MessageBubbleLayout::layOutInset(const BubbleLayoutInput& input, double border) {
    const double sides = 2 * border + 2 * kInsetX;
    std::optional<QSizeF> card;
    if (input.asset == BubbleAssetKind::file && input.measureAsset) {
        card = input.measureAsset(input.mediaMaxWidth - sides);
    }
    const QSizeF reserve = input.stampSize + kStampReserve;
    const double wrapWidth = std::min(input.available, input.textMaxWidth) - sides;
    std::optional<QSizeF> text;
    if (input.measureText) {
        // Lines wrap within textMaxWidth, but the stamp may use all of the available width. For an
        // own bubble with 500 available and a text maximum of 400, text wraps at 368 while text
        // and stamp together may reach 468.
        text = fitStampOnLastLine(input.measureText(wrapWidth), reserve, input.available - sides);
    }
    const double content =
        std::max({card ? card->width() : 0.0, text ? text->width() : 0.0, input.stampSize.width()});

    BubbleLayout layout;
    layout.innerWidth = content + 2 * kInsetX;
    layout.textWrapWidth = wrapWidth;
    const double left = border + kInsetX;
    // Each part gets the width of the widest one, so cards, replies and text line up on both
    // sides.
    const double boxWidth = layout.innerWidth - 2 * kInsetX;
    double y = border + kInsetY;
    if (input.replyHeight) {
        layout.reply = QRectF(left, y, boxWidth, *input.replyHeight);
        y += *input.replyHeight + kGap;
    }
    if (card) {
        layout.asset = QRectF(left, y, boxWidth, card->height());
        y += card->height();
        if (text) {
            y += kGap;
        }
    }
    if (text) {
        layout.text = QRectF(left, y, boxWidth, text->height());
        y += text->height();
    } else {
        y += input.stampSize.height() + 4; // the strip that holds the stamp
    }
    // y began below the top border, which is taken off again because layOut adds both borders.
    layout.size = {0, y + kInsetY - border};
    return layout;
}

BubbleLayout MessageBubbleLayout::layOutMedia(const BubbleLayoutInput& input, double border) {
    BubbleLayout layout;
    layout.mediaLaid = true;
    const double mediaMax = std::min(input.available, input.mediaMaxWidth) - 2 * border;
    const QSizeF media = input.measureAsset ? input.measureAsset(mediaMax) : QSizeF();
    layout.innerWidth = media.width();
    const double textWidth = layout.innerWidth - 2 * kInsetX;
    layout.textWrapWidth = textWidth;
    const QSizeF reserve = input.stampSize + kStampReserve;
    std::optional<QSizeF> text;
    if (input.measureText) {
        // The stamp room equals the wrap width here, since the media alone sets the bubble's width
        // and text must not widen it.
        text = fitStampOnLastLine(input.measureText(textWidth), reserve, textWidth);
    }
    const double left = border + kInsetX;
    double y = border;
    if (input.replyHeight) {
        layout.reply = QRectF(left, y + kInsetY, textWidth, *input.replyHeight);
        // The reply has an inset above and below, so one 36 high moves the media down by 60.
        y += kInsetY + *input.replyHeight + kInsetY;
    }
    layout.asset = QRectF(border, y, media.width(), media.height());
    y += media.height();
    if (text) {
        layout.text = QRectF(left, y + kInsetY, textWidth, text->height());
        y += kInsetY + text->height() + kInsetY;
    }
    layout.size = {0, y - border};
    return layout;
}

} // namespace tovik
