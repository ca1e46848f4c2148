#include "vexo/src/media/editors/draw_editor.h"

#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/editor_insets.h"
#include "vexo/src/media/editors/entity_selection_painter.h"
#include "vexo/src/media/editors/text_edit_overlay.h"
#include "vexo/src/media/media_host.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kSliderInset = 4;

// Calls `action` unless the layer is missing.
template <typename F> std::function<void()> withEntities(EntityLayer* layer, F action) {
    return [layer, action] {
        if (layer != nullptr) {
            action(*layer);
        }
    };
}

} // namespace

// ---- DrawScenePainter ----

DrawScenePainter::DrawScenePainter(CropCamera& camera, CropImageLayer* crop,
                                   DrawImageLayer& drawing, EntityLayer* entities,
                                   ViewerCamera& viewer)
    : _camera(camera), _crop(crop), _drawing(drawing), _entities(entities), _viewer(viewer) {}

void DrawScenePainter::paint(QPainter& painter, QSizeF) {
    const QTransform& camera = _camera.value();
    if (!(camera.m11() > 0)) {
        return;
    }
    painter.save();
    painter.setTransform(_viewer.value(), true);
    painter.setTransform(camera, true);
    if (_crop == nullptr || !_crop->hasAppliedEdits()) {
        _drawing.paintSourceAndStrokes(painter);
        if (_entities != nullptr) {
            _entities->paintEntitiesOnly(painter, _drawing.imageSize(), &_labels);
        }
    } else {
        painter.setClipRect(_crop->crop(), Qt::IntersectClip);
        const QSizeF half = _crop->imageSize() / 2;
        painter.translate(half.width(), half.height());
        painter.setTransform(_crop->imageTransform().matrix(), true);
        painter.translate(-half.width(), -half.height());
        _drawing.paintSourceAndStrokes(painter);
        if (_entities != nullptr) {
            _entities->paintEntitiesOnly(painter, _crop->imageSize(), &_labels);
        }
    }
    painter.restore();
}

// ---- DrawEditorControls ----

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
            entities->endEdit();
            if (insert) {
                insert();
            }
        }
    };
    text.cancel = [entities, cancel = parts.cancel] {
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
    return _draw->sizeHint().expandedTo(_text->sizeHint());
}

void DrawEditorControls::follow() {
    auto* stack = static_cast<QStackedLayout*>(layout());
    const bool text = _mode.value() == EditorMode::text;
    stack->setCurrentWidget(text ? static_cast<QWidget*>(_text) : _draw);
    if (text) {
        const EntityLayer* entities = _parts.entities;
        _text->showState(entities != nullptr ? entities->activeStyle() : TextEntityStyle::filled,
                         entities != nullptr ? entities->activeAlign() : TextEntityAlign::center,
                         entities != nullptr ? entities->activeColour() : QColor(Qt::white));
    }
}

// ---- SizeSliderOverlay ----

SizeSliderOverlay::SizeSliderOverlay(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                                     QWidget* parent)
    : QWidget(parent), _parts(parts), _mode(mode) {
    _slider = new BrushSizeSlider(
        [this](double value) {
            if (_mode.value() == EditorMode::draw) {
                _parts.drawing.setNormalizedThickness(value);
            } else if (_parts.entities != nullptr) {
                _parts.entities->setFontSize(value);
            }
        },
        this);
    std::vector<Emitter*> sources{&mode, &parts.drawing, &parts.chromeHeight};
    if (parts.entities != nullptr) {
        sources.push_back(parts.entities);
    }
    _unsubscribe = Emitter::subscribe(sources, [this] { follow(); });
    _insetsListener = MediaHost::current().insets().addListener([this] { follow(); });
    follow();
}

SizeSliderOverlay::~SizeSliderOverlay() {
    _unsubscribe();
    MediaHost::current().insets().removeListener(_insetsListener);
}

void SizeSliderOverlay::resizeEvent(QResizeEvent*) {
    follow();
}

void SizeSliderOverlay::follow() {
    const MediaHost& host = MediaHost::current();
    double keepFree = 0;
    if (_mode.value() == EditorMode::draw) {
        const DrawImageLayer& drawing = _parts.drawing;
        _slider->setValue(drawing.normalizedThickness(), drawing.brush() == BrushType::eraser
                                                             ? host.onMedia()
                                                             : drawing.currentColor());
    } else {
        const EntityLayer* entities = _parts.entities;
        _slider->setValue(entities != nullptr ? entities->activeFontSize() : 0.08,
                          entities != nullptr ? entities->activeColour() : QColor(Qt::white));
        if (entities != nullptr && entities->editingId()) {
            const double lift = editorKeyboardLift();
            keepFree = _parts.chromeHeight.value() + (std::isnan(lift) ? 0 : lift);
        }
    }
    const QSize box = BrushSizeSlider::kSize;
    const double free = std::max(0.0, height() - keepFree);
    _slider->move(kSliderInset, static_cast<int>(std::lround((free - box.height()) / 2)));
    // Only the slider's own box takes pointers; the rest of the area belongs to the gestures.
    setMask(QRegion(_slider->geometry()));
}

// ---- DrawEditorSurface ----

DrawEditorSurface::DrawEditorSurface(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                                     QWidget* parent)
    : QWidget(parent) {
    _draw = std::make_unique<DrawGestures>(*this, parts.drawing, parts.camera, parts.crop,
                                           parts.viewer);
    if (parts.entities != nullptr) {
        _entities = std::make_unique<EntityGestures>(
            *this, *parts.entities, parts.camera, parts.crop, parts.viewer,
            [&mode] { mode.setValue(EditorMode::text); },
            [&mode] { mode.setValue(EditorMode::draw); });
    }
}

DrawEditorSurface::~DrawEditorSurface() = default;

// ---- makeDrawEditor ----

std::unique_ptr<Editor> makeDrawEditor(const DrawEditorParts& parts) {
    auto mode = std::make_shared<ValueEmitter<EditorMode>>(EditorMode::draw);
    EditorPart controls = [parts, mode](QWidget* parent) -> QWidget* {
        return new DrawEditorControls(parts, *mode, parent);
    };
    EditorPart gestures = [parts, mode](QWidget* parent) -> QWidget* {
        return new DrawEditorSurface(parts, *mode, parent);
    };
    std::vector<EditorPart> overlays{
        [parts](QWidget* parent) -> QWidget* {
            EntityLayer* entities = parts.entities;
            return new TextEditOverlay(
                entities, parts.chromeHeight, parts.camera, parts.viewer, parts.crop,
                [entities] {
                    if (entities != nullptr) {
                        entities->endEdit();
                    }
                },
                parent);
        },
        [parts, mode](QWidget* parent) -> QWidget* {
            return new SizeSliderOverlay(parts, *mode, parent);
        },
    };
    if (parts.entities != nullptr) {
        overlays.push_back([parts](QWidget* parent) -> QWidget* {
            return new EntitySelectionPainter(*parts.entities, parts.camera, parts.crop,
                                              parts.viewer, parent);
        });
    }
    auto editor = std::make_unique<Editor>(
        std::move(controls), std::move(gestures), std::move(overlays),
        std::make_shared<DrawScenePainter>(parts.camera, parts.crop, parts.drawing, parts.entities,
                                           parts.viewer));
    editor->add(parts.drawing);
    if (parts.crop != nullptr) {
        editor->add(*parts.crop);
    }
    if (parts.entities != nullptr) {
        editor->add(*parts.entities);
    }
    editor->repaintOn(parts.camera);
    editor->repaintOn(parts.viewer);
    editor->addDispose([mode] { mode->dispose(); });
    return editor;
}

} // namespace vexo
