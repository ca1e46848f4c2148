#pragma once

#include "vexo/src/core/emitter.h"

#include <QSizeF>

class QPainter;

namespace vexo {

// Marks an object the editors paint into the live scene.
class Painter {
public:
    virtual ~Painter() = default;
};

// Marks an object the compose flow paints into the output picture.
class Exporter {
public:
    virtual ~Exporter() = default;
};

// One edit of an image (the crop, the drawing, the text labels): it holds its state in source-
// image pixels, notifies after every change to what it paints, and outlives the editors that
// borrow it (its compose entry owns and disposes it). Each layer adds the painting, snapshot and
// export operations of its own kind.
class EditLayer : public Emitter, public Painter, public Exporter {
public:
    // Saves the state that a cancelled tool screen returns to.
    virtual void saveSnapshot() = 0;
};

// Draws the scene of an editor (source image, edits, chrome) into the whole editor area.
class ScenePainter {
public:
    virtual ~ScenePainter() = default;
    virtual void paint(QPainter& painter, QSizeF size) = 0;
};

// The mode of the draw editor; it starts drawing.
enum class EditorMode { draw = 0, text = 1 };

} // namespace vexo
