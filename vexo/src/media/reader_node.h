#pragma once

// How the media screens meet assistive technology. Their controls are painted, often several
// in one widget: each control is described here with a role, a name worded when the reader asks
// (so it follows the interface language), its states and the action that presses it.

#include <QAccessible>
#include <QWidget>

#include <functional>

class QPainter;

namespace vexo {

struct ReaderNode {
    QAccessible::Role role = QAccessible::Button;
    std::function<QString()> name;
    // Set for a control that is on or off: a toggle, or one choice among several.
    std::function<bool()> checked;
    // What the reader's Press (and Enter or Space with the focus) does; none for a text.
    std::function<void()> press;
    // Whether the control takes presses now; a control without `press` never does.
    std::function<bool()> enabled;
    // Whether Tab stops at it; a choice inside a control that takes the keys itself does not.
    bool tabStop = true;
};

// A control painted by its parent, made reachable: an invisible spot over the painted place
// that Tab stops at, that Enter and Space press, that draws a ring while it has the keyboard
// focus, and that assistive technology reads as `node`. Pointers pass through it to the parent,
// which keeps handling them as before.
class ReaderSpot final : public QWidget {
public:
    ReaderSpot(ReaderNode node, QWidget* parent);
    const ReaderNode& node() const { return _node; }
    // Presses it as Enter does; nothing while it is disabled.
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ReaderNode _node;
};

// A spot over the whole of `control`, following its size: for a control that is a widget of
// its own but neither takes the keyboard nor tells assistive technology what it is.
ReaderSpot* coverForReader(QWidget& control, ReaderNode node);

// The ring that shows where the keyboard is on a painted control: a light ring on a dark rim,
// which reads on any picture, just inside `box`, its corners of `radius`.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius);

// Hands the keyboard focus from `control`, which stops being a control, to the nearest of its
// ancestors that takes the focus, instead of letting it wander to whatever comes next.
void handFocusUp(QWidget& control);

// Moves `spot` over `rect` of its parent and shows it, or hides it when `rect` is empty (a
// hidden control is neither read out nor reached by Tab).
void placeSpot(ReaderSpot* spot, const QRectF& rect);

} // namespace vexo
