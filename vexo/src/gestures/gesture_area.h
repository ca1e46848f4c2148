#pragma once

#include "vexo/src/gestures/gesture_recognizer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vexo {

class GestureHost;

// A region of a widget that takes pointers: its recognisers compete for every pointer that
// goes down inside it, together with those of the areas under it (translucent areas let the
// pointer on to the areas of the same widget below them, opaque ones do not) and of the areas
// of the widget's ancestors, which always take part. Areas made later lie above earlier ones.
// The widget's input reaches its areas as pointers through the widget's `GestureHost`.
class GestureArea final : public PointerHandler {
public:
    enum class Behavior { opaque, translucent };

    explicit GestureArea(QWidget& widget, Behavior behavior = Behavior::opaque);
    ~GestureArea() override;
    GestureArea(const GestureArea&) = delete;
    GestureArea& operator=(const GestureArea&) = delete;

    QWidget* widget() const { return _widget; }
    Behavior behavior = Behavior::opaque;
    // Off: the area takes no new pointers (pointers it already took go on).
    bool enabled = true;
    // Where the area takes pointers, in the widget's coordinates; the whole widget when unset.
    std::function<bool(QPointF position)> hitTest;
    // Every event of each pointer that went down (or pan-zoom that started) in the area, not
    // competing with anyone: a pointer count, say.
    std::function<void(const PointerEvent& event)> onPointer;
    // A plain wheel notch over the area: the cursor position and Qt's angle delta (120 a notch).
    std::function<void(QPointF position, QPoint angleDelta)> onScroll;

    void add(GestureRecognizer& recognizer);
    void remove(GestureRecognizer& recognizer);
    // Puts the area above the widget's other areas.
    void raise();

    bool contains(QPointF position) const;
    void handlePointer(const PointerEvent& event) override;

private:
    friend class GestureHost;

    QPointer<QWidget> _widget;
    QPointer<GestureHost> _host;
    std::vector<GestureRecognizer*> _recognizers;
};

} // namespace vexo
