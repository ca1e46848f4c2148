/*
 * Stands in for the message stream with six blocks placed from a fixed table. No layout is stored:
 * each resize recomputes every rectangle from the current size, stacking upward from the bottom
 * edge.
 */
#include "app/pages/chat/chat_skeleton.h"

#include "app/widgets/skeleton.h"

#include <QResizeEvent>

namespace tovik {

ChatSkeleton::ChatSkeleton(QWidget* parent) : QWidget(parent) {
    _area = new QWidget;
    for (std::size_t i = 0; i < kBubbles.size(); ++i) {
        const Bubble& bubble = kBubbles[i];
        _blocks[i] =
            new SkeletonBlock(10, bubble.lines == 1 ? 40 : 64, RoundedRectBorder{kRadius}, _area);
    }
    _shimmer = new Skeleton(_area, this);
    // Clicks and wheel turns pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF ChatSkeleton::bubbleRect(int index, double width, double height) {
    const double usable = std::max(0.0, (width - 2 * kMargin) * 0.75);
    double bottom = height;
    // Skips the bubbles below this one. At 400 by 600, index 1 gets bottom 600 - 48 = 552 and
    // width 276 * 0.8 = 220.8, so its top is 512.
    for (int i = 0; i < index; ++i) {
        bottom -= (kBubbles[static_cast<std::size_t>(i)].lines == 1 ? 40 : 64) + kGap;
    }
    const Bubble& bubble = kBubbles[static_cast<std::size_t>(index)];
    const double h = bubble.lines == 1 ? 40 : 64;
    const double w = usable * bubble.share;
    const double x = bubble.own ? width - kMargin - w : kMargin;
    return {x, bottom - h, w, h};
}

void ChatSkeleton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ChatSkeleton::place() {
    _shimmer->setGeometry(rect());
    _area->setGeometry(rect());
    for (int i = 0; i < static_cast<int>(_blocks.size()); ++i) {
        const QRectF r = bubbleRect(i, width(), height());
        _blocks[static_cast<std::size_t>(i)]->setGeometry(r.toAlignedRect());
    }
}

} // namespace tovik
