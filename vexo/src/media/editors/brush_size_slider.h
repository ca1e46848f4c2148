#pragma once

#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace vexo {

// The thickness (or text size) slider at the left edge: the top of its track is 1, the bottom 0.
class BrushSizeSlider final : public QWidget {
public:
    static constexpr QSize kSize{22, 220};
    static constexpr double kTrackInset = 12;
    static constexpr double kTrackLength = 196;

    BrushSizeSlider(std::function<void(double)> onChange, QWidget* parent = nullptr);
    ~BrushSizeSlider() override;

    void setValue(double value, const QColor& colour);
    double value() const { return _value; }
    QColor colour() const { return _colour; }
    // The value for a pointer `y` units below the top of the box.
    static double valueAt(double y);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(double)> _onChange;
    double _value = 0;
    QColor _colour;
    GestureArea _area;
    DragRecognizer _drag{DragAxis::vertical};
};

} // namespace vexo
