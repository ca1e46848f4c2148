/*
 * Keeps one slider in step with whichever layer the editor mode selects. Control runs in a loop:
 * dragging writes to the drawing or the labels, and their change notifications lead back to
 * follow(), which rereads value, colour and position. Mode, chrome height, host insets and
 * resizing lead there too, so follow() is the single place that updates the slider.
 */
#include "vexo/src/media/editors/size_slider_overlay.h"

#include "vexo/src/media/editors/editor_insets.h"
#include "vexo/src/media/media_host.h"

#include <QRegion>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kSliderInset = 4;

} // namespace

SizeSliderOverlay::SizeSliderOverlay(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                                     QWidget* parent)
    : QWidget(parent), _parts(parts), _mode(mode) {
    _slider = new BrushSizeSlider(
        [this](double value) {
            if (_mode.value() == EditorMode::draw) {
                _parts.drawing.setNormalizedThickness(value);
            } else if (_parts.entities != nullptr) {
                // Without a label layer, a drag outside draw mode changes nothing.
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
    // Sets the first value and position without waiting for a change to be reported.
    follow();
}

SizeSliderOverlay::~SizeSliderOverlay() {
    // Both callbacks capture this widget, so both registrations have to end with it.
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
            // A NaN lift counts as none; otherwise it would spread through the position below.
            keepFree = _parts.chromeHeight.value() + (std::isnan(lift) ? 0 : lift);
        }
    }
    const QSize box = BrushSizeSlider::kSize;
    // Centres the slider in what is left above the kept strip: with a height of 800, 300 kept free
    // and a slider 200 tall, its top is at (500 - 200) / 2 = 150.
    const double free = std::max(0.0, height() - keepFree);
    _slider->move(kSliderInset, static_cast<int>(std::lround((free - box.height()) / 2)));
    // Only the slider's own box takes pointers; the rest of the area belongs to the gestures.
    setMask(QRegion(_slider->geometry()));
}

} // namespace vexo
