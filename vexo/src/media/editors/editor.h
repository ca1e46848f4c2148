#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/edit_layer.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vexo {

// Builds one component of an editor under `parent`.
using EditorPart = std::function<QWidget*(QWidget* parent)>;

// The shell of one editing session over borrowed layers: the scene that paints them, the
// component that takes gestures over it, overlays above that, and the tool panel the hosting
// screen places in its own chrome. It re-notifies whenever a layer does. Disposing it releases
// its subscriptions and whatever it owns, never the layers.
class Editor : public Emitter {
public:
    Editor(EditorPart controls, EditorPart gestures, std::vector<EditorPart> overlays,
           std::shared_ptr<ScenePainter> scenePainter);
    ~Editor() override;

    // Subscribes to `layer` (until the editor is disposed) and appends it.
    void add(EditLayer& layer);
    const std::vector<EditLayer*>& layers() const { return _layers; }
    // Re-notifies (so the scene repaints) whenever `source` does, until the editor is disposed:
    // a camera, say.
    void repaintOn(Emitter& source);
    ScenePainter& scenePainter() const { return *_scenePainter; }

    // What the editor disposes with itself: emitters made for this session only.
    std::vector<Disposable*> owned;

    // A stack that fills its box: the scene (repainted whenever the editor notifies), the
    // gestures, then each overlay in order.
    QWidget* buildPresenter(QWidget* parent) const;
    QWidget* buildControls(QWidget* parent) const;

    void dispose() override;

private:
    EditorPart _controls;
    EditorPart _gestures;
    std::vector<EditorPart> _overlays;
    std::shared_ptr<ScenePainter> _scenePainter;
    std::vector<EditLayer*> _layers;
};

} // namespace vexo
