#pragma once

#include <QWidget>

#include <array>

namespace tovik {

class Skeleton;
class SkeletonBlock;

// The placeholder of the chat stream while the first messages load: six rounded blocks shaped
// like bubbles, alternating sides, stacked from the bottom as messages are; on a short area the
// upper ones are cut off. Shown under the kit's shimmer, which appears only after 300 ms.
class ChatSkeleton final : public QWidget {
    Q_OBJECT

public:
    struct Bubble {
        int lines;
        bool own;
        double share; // of the usable width
    };
    static constexpr double kMargin = 16;
    static constexpr double kGap = 8;
    static constexpr double kRadius = 20;
    // Bottom bubble first.
    static constexpr std::array<Bubble, 6> kBubbles{{
        {1, true, 0.5},
        {1, false, 0.8},
        {1, true, 0.35},
        {2, false, 0.95},
        {1, true, 0.6},
        {1, false, 0.45},
    }};

    explicit ChatSkeleton(QWidget* parent = nullptr);

    Skeleton& shimmer() const { return *_shimmer; }
    // The block of bubble `index` (0 is the bottom one).
    SkeletonBlock* block(int index) const { return _blocks[static_cast<std::size_t>(index)]; }
    // The rectangle of bubble `index` in this widget at width `width` and height `height`.
    static QRectF bubbleRect(int index, double width, double height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Skeleton* _shimmer;
    QWidget* _area;
    std::array<SkeletonBlock*, 6> _blocks{};
};

} // namespace tovik
