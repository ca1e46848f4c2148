#pragma once

#include "app/core/design/design_text.h"
#include "app/widgets/outline_shape.h"
#include "vexo/src/core/timers.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace tovik {

// How long a skeleton stays invisible, so that fast loads never flash a placeholder.
inline constexpr std::chrono::milliseconds kSkeletonDelay{300};

// The sweep value (0 to 1) `elapsed` after the sweep started, repeating once per period.
double skeletonSweepValue(std::chrono::microseconds elapsed, std::chrono::microseconds period);

// Where the highlight band starts for a masked width and a sweep value: one width left of the
// child at 0, one width right of it at 1.
double skeletonBandOffset(double width, double sweep);

// Placeholder shapes while content loads: invisible for the first 300 ms, then shown with a
// soft highlight sweeping across the shapes once per `shimmer` period (still under reduced
// motion). The child is the placeholder layout, normally made of `SkeletonBlock`s; the blocks
// paint the highlight over themselves, so nothing is drawn off screen first.
class Skeleton final : public QWidget {
    Q_OBJECT

public:
    explicit Skeleton(QWidget* child, QWidget* parent = nullptr);
    ~Skeleton() override;

    QWidget* child() const { return _child; }
    bool isShown() const { return _shown; }
    bool isSweeping() const { return _sweeping != nullptr; }
    // The sweep value painted now (0 while stopped).
    double sweep() const { return _sweep; }

    // The parent's rebuild: picks up a change of the reduced-motion setting.
    void refresh();

    // The highlight over `block` (inside the child), in the block's coordinates; none while the
    // sweep is stopped.
    std::optional<QLinearGradient> bandFor(const QWidget& block) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void run();
    void tick(std::chrono::microseconds frameTime);
    void repaintChild();

    QPointer<QWidget> _child;
    vexo::TimerPtr _delay;
    vexo::TimerPtr _sweeping;
    std::chrono::microseconds _sweepStart{0};
    std::chrono::microseconds _period{0};
    double _sweep = 0;
    bool _shown = false;
};

// One placeholder shape: a box of the given size in the palette's `fill` colour, or in the
// divider colour for a block that lies on a fill-coloured card.
class SkeletonBlock final : public QWidget {
    Q_OBJECT

public:
    enum class Tone { fill, onFill };

    SkeletonBlock(double width, double height, OutlineShape shape = RectBorder{},
                  QWidget* parent = nullptr);
    // A block in the outline of an avatar of `side`.
    static SkeletonBlock* avatar(double side, Tone tone = Tone::fill);

    void setTone(Tone tone);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF _size;
    OutlineShape _shape;
    std::optional<QPainterPath> _path;
    Tone _tone = Tone::fill;
};

// The placeholder of one line of text in `style`: a box as high as the style's line holding a
// stadium-shaped block `width` wide and one font size high, placed by `alignment`.
QWidget* skeletonLine(const TextStyle& style, double width, Qt::Alignment alignment = Qt::AlignLeft,
                      SkeletonBlock::Tone tone = SkeletonBlock::Tone::fill);

} // namespace tovik
