#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/draw_image_layer.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace vexo {

class AnimationController;
class ReaderSpot;

// A tool icon: our SVG with `colour` put in for its current colour, `size` logical pixels at
// `ratio` device pixels each.
QImage drawToolIcon(BrushType brush, const QColor& colour, QSize size, double ratio);

// The five brushes side by side, the selected one raised; each shows the selected brush's
// thickness as a band. A tap selects a brush. The row fades out over its lowest 16 units.
class BrushTypePicker final : public QWidget {
public:
    static constexpr int kHeight = 116;
    static constexpr int kLowered = 100;

    explicit BrushTypePicker(DrawImageLayer& layer, QWidget* parent = nullptr);
    ~BrushTypePicker() override;

    // The brush under a point, if any, and each brush's 32-wide cell.
    std::optional<BrushType> brushAt(QPointF at) const;
    QRectF cellOf(BrushType brush) const;
    double toolHeight(BrushType brush) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    DrawImageLayer& _layer;
    std::array<std::unique_ptr<AnimationController>, 5> _heights;
    // The brushes for the keyboard and assistive technology.
    std::array<ReaderSpot*, 5> _spots{};
    GestureArea _area;
    TapRecognizer _tap;
    std::optional<BrushType> _pressed;
    BrushType _shown;
    Unsubscribe _unsubscribe;
};

} // namespace vexo
