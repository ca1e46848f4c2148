#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/brush_size_slider.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/editors/edit_layer.h"

#include <QWidget>

namespace vexo {

// The size slider at the left edge over the whole editor area (it takes pointers only on its
// own box): the brush thickness in draw mode, the label size in text mode. While a label is
// edited it centres above the keyboard and the chrome.
class SizeSliderOverlay final : public QWidget {
public:
    SizeSliderOverlay(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                      QWidget* parent = nullptr);
    ~SizeSliderOverlay() override;

    BrushSizeSlider& slider() const { return *_slider; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    DrawEditorParts _parts;
    ValueEmitter<EditorMode>& _mode;
    BrushSizeSlider* _slider;
    Unsubscribe _unsubscribe;
    ListenerId _insetsListener{};
};

} // namespace vexo
