#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/editors/draw_image_layer.h"
#include "vexo/src/media/editors/entity_layer.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>

namespace vexo {

// The drawing and the labels of one picture: the layers a compose entry keeps from one opening
// of the draw tool to the next.
class PictureDrawing {
public:
    explicit PictureDrawing(QImage source);

    const QImage& source() const { return _source; }
    DrawImageLayer& drawing() { return _drawing; }
    EntityLayer& entities() { return _entities; }
    bool hasEdits() const { return _drawing.hasAppliedEdits() || !_entities.isEmpty(); }

private:
    QImage _source;
    DrawImageLayer _drawing;
    EntityLayer _entities;
};

// The edited picture at the source's pixel size: the source, the strokes, the labels; then,
// when the crop holds an edit, all of it through the crop at the crop's export size. Any of
// the three layers may be missing.
QImage renderEditedPicture(const QImage& source, DrawImageLayer* drawing, EntityLayer* entities,
                           const CropImageLayer* crop);

// One opening of the draw tool over a picture's drawing (and its crop, when there is one): the
// draw editor with its own viewer zoom, snapshots saved on opening and restored on cancel, the
// screen keys, and new labels placed in the middle of the visible picture. The hosting screen
// shows `editor().buildPresenter` and `editor().buildControls`, sets the camera, the chrome
// height and the fit rectangle, and hears `onClose(applied)`.
class DrawTool {
public:
    DrawTool(PictureDrawing& picture, CropCamera& camera, CropImageLayer* crop,
             std::function<void(bool applied)> onClose);
    ~DrawTool();

    Editor& editor() const { return *_editor; }
    ViewerCamera& viewer() { return _viewer; }
    ValueEmitter<double>& chromeHeight() { return _chromeHeight; }
    // Where the picture is fitted in the editor area (the new labels' reference).
    void setFitRect(const QRectF& rect) { _fitRect = rect; }

    // Adds an empty label in the middle of the visible picture, upright and of its natural size
    // on screen, at most 0.9 of the picture (or crop) wide, and starts editing it.
    void insertText();
    void apply();
    void cancel();
    bool isClosed() const { return _closed; }

    // Escape cancels, Enter is done (both end a label's edit while one is under way), Ctrl+Z
    // undoes the newest stroke and Delete removes the selected label. Whether the key was used.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

private:
    PictureDrawing& _picture;
    CropCamera& _camera;
    CropImageLayer* _crop;
    std::function<void(bool)> _onClose;
    ViewerCamera _viewer;
    ValueEmitter<double> _chromeHeight{0.0};
    QRectF _fitRect;
    std::unique_ptr<Editor> _editor;
    bool _closed = false;
};

} // namespace vexo
