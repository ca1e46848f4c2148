/*
 * Declares the panel that ties the brush picker, colour row and action row to one drawing layer
 * through a single subscription.
 */
#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/brush_type_picker.h"
#include "vexo/src/media/editors/draw_color_row.h"
#include "vexo/src/media/editors/draw_image_layer.h"
#include "vexo/src/media/editors/editor_action_row.h"

#include <QWidget>

#include <functional>

namespace vexo {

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

    // Borrowed: the layer must outlive the panel, whose callbacks use it.
    DrawImageLayer& _layer;
    std::function<void()> _cancel;
    std::function<void()> _done;
    std::function<void()> _text;
    // These three belong to the panel as Qt children, so the references handed out above end with
    // it.
    BrushTypePicker* _picker;
    DrawColorRow* _colors;
    EditorActionRow* _actions;
    Unsubscribe _unsubscribe;
};

} // namespace vexo
