#pragma once

#include "vexo/src/anim/curves.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/compose/compose_output.h"
#include "vexo/src/media/compose/compose_video.h"
#include "vexo/src/media/editors/animator.h"
#include "vexo/src/media/editors/camera_fit.h"
#include "vexo/src/media/x_media.h"

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class CropImageLayer;
class ComposeEntry;
class MediaCaption;
class VideoStills;

// The drawing and text of one picture, as the draw editor keeps them: the entry asks whether
// there is any and takes value copies to render from.
class ComposeDrawing : public PublicEmitter {
public:
    virtual bool hasStrokes() const = 0;
    virtual bool hasTexts() const = 0;
    // Paints the strokes, then the texts, in the picture's source pixels.
    virtual LayerPainting snapshot() const = 0;
};

// The tool screens an entry opens over its own layers and camera; each answers whether its edit
// was applied (a cancelled tool has put the layers back itself).
class ComposeTools {
public:
    virtual ~ComposeTools() = default;
    virtual QCoro::Task<bool> crop(ComposeEntry& entry) = 0;
    virtual QCoro::Task<bool> draw(ComposeEntry& entry) = 0;
};

// One photo or video while it is composed: the decoded picture, its crop (and, once the draw
// editor exists, its drawing and text), its own caption, the camera that places it on the
// screen, the user's pan and zoom, the rendered output of an edited photo, and for a video its
// preview player and edit values. Listeners hear when the picture arrives, the output changes
// and the video changes. The screens that show or edit it (the picker, the compose page, the crop
// and draw tools) each hold it: it lives as long as the last of them, whichever way they go.
class ComposeEntry : public Emitter,
                     public HasWeak,
                     public std::enable_shared_from_this<ComposeEntry> {
public:
    struct Options {
        // The id of the picker asset it came from; names it for hidden slots and flights.
        std::optional<QString> sourceId;
        // The pixel size known before decoding.
        std::optional<QSizeF> contentSize;
        // Stills of a video (the poster the tools edit on); the host's when empty.
        std::shared_ptr<VideoStills> stills;
        ComposeVideo::PlayerFactory players;
        // Renders the output (on a worker); renderComposedOutput when empty.
        std::function<QImage(const ComposeRenderInput&)> renderer;
        // Stores a video's drawing as a PNG file and answers its path; none when it cannot.
        std::function<std::optional<QString>(const QByteArray& png)> storeOverlay;
    };

    static constexpr std::chrono::milliseconds kRefitDuration{190};

    explicit ComposeEntry(XMediaPtr media, Options options = {});
    ~ComposeEntry() override;

    const XMedia& media() const { return *_media; }
    const XMediaPtr& mediaPtr() const { return _media; }
    bool isImage() const;
    bool isVideo() const;
    const std::optional<QString>& sourceId() const { return _options.sourceId; }

    const std::optional<QImage>& source() const { return _source; }
    std::optional<QSizeF> sourceSize() const;
    // The content's size: the crop's once the picture is there, else the size known before.
    std::optional<QSizeF> contentSize() const;
    CropImageLayer* cropLayer() const { return _cropLayer.get(); }
    // The crop layer over the tool picture, made on first use and kept; none without a picture.
    CropImageLayer* ensureCropLayer();
    ComposeDrawing* drawing() const { return _drawing.get(); }
    // The draw editor hands over the layers it made for this picture; kept from then on.
    void setDrawing(std::shared_ptr<ComposeDrawing> drawing);
    MediaCaption* caption() const { return _caption.get(); }
    ComposeVideo* video() const { return _video.get(); }
    const std::shared_ptr<VideoStills>& stills() const { return _options.stills; }

    // The room the page and its tools leave around the rect the content is fitted into.
    static constexpr double kFitMargin = 16;

    // Placing: the rect the content is fitted into, and the camera that maps source pixels to
    // the screen (all zeros until both a picture and a rect exist).
    ValueEmitter<QRectF>& fitRect() { return _fitRect; }
    ValueEmitter<QTransform>& camera() { return _camera; }
    bool isCameraPlaced() const { return _camera.value() != kUnplaced; }
    // Where the output (its origin at the crop's corner) lands on the screen.
    QTransform cropOutputCamera() const;
    // The user's pan and zoom on top of the camera, and whether it zooms in.
    ValueEmitter<QTransform>& viewer() { return _viewer; }
    ValueEmitter<bool>& zoomed() { return _zoomed; }
    Animator<CameraFit>& cameraAnimator() { return _cameraAnimator; }

    // The first rect places the camera at once; a later one glides there over 190 ms.
    void setFitRect(QRectF rect);
    void refitCamera(std::optional<Curve> curve = std::nullopt,
                     std::chrono::milliseconds duration = kRefitDuration);
    // Moves the viewer's zoom into the camera, so the tools start from what is seen.
    void bakeViewerTransform();

    // A photo with a crop, drawing or text.
    bool hasEdits() const;
    // The last rendered output of an edited photo; none before it is rendered and without edits.
    const std::optional<QImage>& preview() const { return _preview; }
    // Decodes the photo once, off the UI thread, with the limits for pictures from others.
    QCoro::Task<std::optional<QImage>> ensureSource();
    // The output of an edited photo, rendered on a worker at most once per edit; callers during
    // a render share it, and an edit made meanwhile gives everybody the newer output. A tool
    // still open (or closing) on the item is waited for first. None without edits.
    QCoro::Task<std::optional<QImage>> composedImage();
    // The output, or the picture itself without edits: for the avatar.
    QCoro::Task<std::optional<QImage>> captureImage();

    // Open a tool on this item (a video's poster for a video) and apply what it confirmed. The
    // tools belong to the screen that asked; a tool that waits (for another to close, for the
    // picture) opens nothing once that screen has gone.
    QCoro::Task<void> openCropEditor(std::weak_ptr<ComposeTools> tools);
    QCoro::Task<void> openDrawEditor(std::weak_ptr<ComposeTools> tools);
    // The picture the tools edit on: the photo, or the frame at the video's trim start.
    QCoro::Task<std::optional<QImage>> ensureToolPicture();

    void dispose() override;

    // The video crop that a crop layer stands for.
    static VideoCropGeometry cropGeometryFrom(const CropImageLayer& layer);

private:
    static inline const QTransform kUnplaced{0, 0, 0, 0, 0, 0};

    QRectF cameraContentRect() const;
    static CameraFit fitOf(const QRectF& fit, const QRectF& content);
    void placeCamera(const CameraFit& fit);
    void storeSource(QImage image);
    void invalidatePreview();
    QCoro::Task<void> renderPreview();
    QCoro::Task<void> composePreview(Promise<void> done);
    ComposeRenderInput renderInput() const;
    QCoro::Task<std::optional<QImage>> ensurePoster();
    // Opens a tool on the tool picture (pausing a video) and, for a photo, renders what it
    // applied; whether it applied and the entry is still there.
    QCoro::Task<bool> runTool(std::function<QCoro::Task<bool>()> open);
    // Until no tool is open on this item any more and what it applied has reached it.
    QCoro::Task<void> awaitToolRun();
    void snapshotDrawOverlay();

    XMediaPtr _media;
    Options _options;
    std::optional<QImage> _source;
    std::unique_ptr<CropImageLayer> _cropLayer;
    std::shared_ptr<ComposeDrawing> _drawing;
    std::optional<QImage> _preview;
    std::optional<Promise<void>> _pendingPreview;
    int _previewGeneration = 0;
    std::optional<Promise<void>> _decoding;
    // Settles once the tool open on this item has closed and what it applied has reached it.
    std::optional<Promise<void>> _toolRun;
    ValueEmitter<QRectF> _fitRect;
    ValueEmitter<QTransform> _camera{kUnplaced};
    CameraFit _fit{0, 0, 0};
    Animator<CameraFit> _cameraAnimator;
    ValueEmitter<QTransform> _viewer;
    ValueEmitter<bool> _zoomed{false};
    std::unique_ptr<MediaCaption> _caption;
    std::unique_ptr<ComposeVideo> _video;
    std::optional<ListenerId> _videoListener;
};

} // namespace vexo
