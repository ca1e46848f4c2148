/*
 * Holds the draw and text panels in one stack and shows the one the mode asks for. Button
 * callbacks change the label layer or the mode, and follow then refreshes the text panel from the
 * layer's active style. The label layer may be missing: label actions then do nothing and the text
 * panel shows defaults.
 */
#include "vexo/src/media/editors/draw_editor_controls.h"

#include <QStackedLayout>

namespace vexo {

namespace {

// Calls `action` unless the layer is missing.
template <typename F> std::function<void()> withEntities(EntityLayer* layer, F action) {
    return [layer, action] {
        if (layer != nullptr) {
            action(*layer);
        }
    };
}

} // namespace

DrawEditorControls::DrawEditorControls(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                                       QWidget* parent)
    : QWidget(parent), _parts(parts), _mode(mode) {
    EntityLayer* entities = parts.entities;
    auto toText = [this, insert = parts.insertText] {
        _mode.setValue(EditorMode::text);
        if (insert) {
            insert();
        }
    };
    _draw = new DrawControls(parts.drawing, parts.cancel, parts.apply, toText, this);
    TextControls::Actions text;
    text.style = withEntities(entities, [](EntityLayer& l) { l.cycleStyle(); });
    text.alignment = withEntities(entities, [](EntityLayer& l) { l.toggleAlignment(); });
    text.colour = [entities](QColor colour) {
        if (entities != nullptr) {
            entities->setColour(colour);
        }
    };
    text.drawMode = [this, entities] {
        if (entities != nullptr) {
            entities->endEdit();
            entities->deselect();
        }
        _mode.setValue(EditorMode::draw);
    };
    text.insertText = [entities, insert = parts.insertText] {
        if (entities != nullptr) {
            // A label still being edited is finished before the next one is added.
            entities->endEdit();
            if (insert) {
                insert();
            }
        }
    };
    text.cancel = [entities, cancel = parts.cancel] {
        // Cancel works in two steps: with a label being edited it drops that edit alone, and only
        // otherwise runs the screen's own cancel. Done is split the same way.
        if (entities != nullptr && entities->editingId()) {
            entities->cancelEdit();
        } else if (cancel) {
            cancel();
        }
    };
    text.done = [entities, apply = parts.apply] {
        if (entities != nullptr && entities->editingId()) {
            entities->endEdit();
        } else if (apply) {
            apply();
        }
    };
    _text = new TextControls(std::move(text), this);
    auto* stack = new QStackedLayout(this);
    stack->addWidget(_draw);
    stack->addWidget(_text);
    std::vector<Emitter*> sources{&mode, &parts.drawing};
    if (entities != nullptr) {
        sources.push_back(entities);
    }
    _unsubscribe = Emitter::subscribe(sources, [this] { follow(); });
    follow();
}

DrawEditorControls::~DrawEditorControls() {
    _unsubscribe();
}

QSize DrawEditorControls::sizeHint() const {
    // Taking the larger of each side keeps the hint the same in both modes: 300 by 120 and 320 by
    // 100 give 320 by 120.
    return _draw->sizeHint().expandedTo(_text->sizeHint());
}

void DrawEditorControls::follow() {
    // The cast relies on the constructor having installed a QStackedLayout before the first call.
    auto* stack = static_cast<QStackedLayout*>(layout());
    const bool text = _mode.value() == EditorMode::text;
    stack->setCurrentWidget(text ? static_cast<QWidget*>(_text) : _draw);
    // The draw panel has its own subscription, so only the text panel is refreshed here.
    if (text) {
        const EntityLayer* entities = _parts.entities;
        _text->showState(entities != nullptr ? entities->activeStyle() : TextEntityStyle::filled,
                         entities != nullptr ? entities->activeAlign() : TextEntityAlign::center,
                         entities != nullptr ? entities->activeColour() : QColor(Qt::white));
    }
}

} // namespace vexo
