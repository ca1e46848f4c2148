/*
 * Builds the draw panel and keeps it in step with the drawing layer. Input goes one way, from the
 * swatches and buttons into the layer; the layer's notifications then bring its state back through
 * follow, so the panel keeps no colour or undo state of its own.
 */
#include "vexo/src/media/editors/draw_controls.h"

#include <QVBoxLayout>

namespace vexo {

DrawControls::DrawControls(DrawImageLayer& layer, std::function<void()> cancel,
                           std::function<void()> done, std::function<void()> text, QWidget* parent)
    : QWidget(parent)
    , _layer(layer)
    , _cancel(std::move(cancel))
    , _done(std::move(done))
    , _text(std::move(text)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    _picker = new BrushTypePicker(layer);
    _colors = new DrawColorRow(layer.currentColor(),
                               [this](QColor colour) { _layer.setCurrentColor(colour); });
    _actions = new EditorActionRow(EditorMode::draw);
    column->addWidget(_picker);
    column->addWidget(_colors);
    column->addSpacing(12);
    column->addWidget(_actions);
    _unsubscribe = subscribe(layer, [this] { follow(); });
    follow();
}

DrawControls::~DrawControls() {
    _unsubscribe();
}

void DrawControls::follow() {
    _colors->setSelected(_layer.currentColor());
    EditorActionRow::Actions actions{_cancel, _done, {}, _text};
    // With nothing to undo the action stays empty; the row gets a full new set on each call.
    if (_layer.hasAppliedEdits()) {
        actions.drawSegment = [this] { _layer.undo(); };
    }
    _actions->setActions(std::move(actions));
}

} // namespace vexo
