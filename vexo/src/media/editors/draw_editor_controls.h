#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/draw_controls.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/editors/edit_layer.h"
#include "vexo/src/media/editors/text_controls.h"

#include <QWidget>

namespace vexo {

// The draw editor's panel: the draw controls in draw mode, the text controls in text mode.
class DrawEditorControls final : public QWidget {
public:
    DrawEditorControls(const DrawEditorParts& parts, ValueEmitter<EditorMode>& mode,
                       QWidget* parent = nullptr);
    ~DrawEditorControls() override;

    DrawControls& drawControls() const { return *_draw; }
    TextControls& textControls() const { return *_text; }
    QSize sizeHint() const override;

private:
    void follow();

    DrawEditorParts _parts;
    ValueEmitter<EditorMode>& _mode;
    DrawControls* _draw;
    TextControls* _text;
    Unsubscribe _unsubscribe;
};

} // namespace vexo
