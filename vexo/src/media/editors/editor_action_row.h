#pragma once

#include "vexo/src/media/editors/edit_layer.h"

#include <QRgb>
#include <QWidget>

#include <functional>

namespace vexo {

class Touch;

// The translucent dark fill of the round chips and the mode switch.
inline constexpr QRgb kChipBackground = 0x55000000;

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

} // namespace vexo
