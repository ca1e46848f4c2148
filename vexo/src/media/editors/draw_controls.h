#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/editors/draw_image_layer.h"
#include "vexo/src/media/editors/edit_layer.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class ReaderSpot;
class Touch;

// The colours of the colour row, in order.
inline constexpr std::array<QRgb, 8> kDrawPalette{0xFFFF3B30, 0xFFFF9500, 0xFFFFCC00, 0xFF34C759,
                                                  0xFF5AC8FA, 0xFF0A84FF, 0xFFAF52DE, 0xFFFFFFFF};

// The translucent dark fill of the round chips and the mode switch.
inline constexpr QRgb kChipBackground = 0x55000000;

// A fixed-size face painted by a function (a button's look inside its press feedback); pointers
// pass through it to the button.
class PaintedFace final : public QWidget {
public:
    PaintedFace(QSize size, std::function<void(QPainter&, QRectF)> paint,
                QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&, QRectF)> _paint;
};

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

// The rainbow swatch, the eight colours and the plus; a tap on a colour runs the action.
class DrawColorRow final : public QWidget {
public:
    static constexpr int kHeight = 32;

    DrawColorRow(QColor selected, std::function<void(QColor)> action, QWidget* parent = nullptr);
    ~DrawColorRow() override;

    void setSelected(const QColor& colour);
    // The palette colour under a point, if any.
    std::optional<QColor> colourAt(QPointF at) const;
    QRectF swatchRect(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor _selected;
    std::function<void(QColor)> _action;
    // The colours for the keyboard and assistive technology.
    std::array<ReaderSpot*, kDrawPalette.size()> _spots{};
    GestureArea _area;
    TapRecognizer _tap;
    std::optional<std::size_t> _pressed;
};

// Paints the rainbow swatch: a clockwise sweep of the rainbow colours in a white ring.
void paintRainbowSwatch(QPainter& painter, const QRectF& box);

// Cancel, the Draw/Text switch and done.
class EditorActionRow final : public QWidget {
public:
    struct Actions {
        std::function<void()> cancel;
        std::function<void()> done;
        // Absent: the segment ignores taps and shows no feedback.
        std::function<void()> drawSegment;
        std::function<void()> textSegment;
    };

    explicit EditorActionRow(EditorMode mode, QWidget* parent = nullptr);

    void setActions(Actions actions);
    EditorMode mode() const { return _mode; }
    // The four tappable parts: cancel, Draw, Text, done.
    Touch* cancelButton() const { return _cancel; }
    Touch* drawSegment() const { return _draw; }
    Touch* textSegment() const { return _text; }
    Touch* doneButton() const { return _done; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Runs `action` as a tap on its button does; a copy runs, since it may replace the actions.
    static void pressTouch(const std::function<void()>& action);

    EditorMode _mode;
    Actions _actions;
    Touch* _cancel;
    Touch* _draw;
    Touch* _text;
    Touch* _done;
};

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

// The draw mode's panel: brushes, colours and the action row, following the layer.
class DrawControls final : public QWidget {
public:
    DrawControls(DrawImageLayer& layer, std::function<void()> cancel, std::function<void()> done,
                 std::function<void()> text, QWidget* parent = nullptr);
    ~DrawControls() override;

    EditorActionRow& actionRow() const { return *_actions; }
    DrawColorRow& colorRow() const { return *_colors; }
    BrushTypePicker& picker() const { return *_picker; }

private:
    void follow();

    DrawImageLayer& _layer;
    std::function<void()> _cancel;
    std::function<void()> _done;
    std::function<void()> _text;
    BrushTypePicker* _picker;
    DrawColorRow* _colors;
    EditorActionRow* _actions;
    Unsubscribe _unsubscribe;
};

} // namespace vexo
