/*
 * Holds one picture or video being composed: its decoded source, the camera fitting it into a
 * rectangle, its crop and drawing, and the rendered output of those edits. The source is loaded on
 * demand, and the first one stored is kept until dispose(). Tools go through runTool() one at a
 * time; for an image an applied tool drops the cached output and renders a new one, for a video
 * the result goes into the video's edit values. The coroutines take a weak reference before they
 * wait, since the entry may be destroyed or disposed meanwhile.
 */
#include "vexo/src/media/compose/compose_entry.h"

#include "vexo/src/anim/named_curves.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/image/image_decoder.h"
#include "vexo/src/media/compose/video_stills.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/media_host.h"

#include <QFile>

#include <cmath>

namespace vexo {
namespace {

// The whole file, decoded with the limits for pictures from others; a null image when either
// fails.
QImage decodeSourceFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    try {
        // Only a decoding error becomes a null image here; another exception goes on to whoever
        // awaits the worker.
        return decodeImage(file.readAll());
    } catch (const ImageDecodeError&) {
        return {};
    }
}

bool isEmptyRect(const QRectF& rect) {
    return rect.left() >= rect.right() || rect.top() >= rect.bottom();
}

} // namespace

ComposeEntry::ComposeEntry(XMediaPtr media, Options options)
    : _media(std::move(media))
    , _options(std::move(options))
    , _cameraAnimator(
          Curves::easeInOut, [this] { return _fit; },
          [this](const CameraFit& fit) {
              // Set together, so that _fit, which the animator starts from and
              // bakeViewerTransform() builds on, matches the matrix on show.
              _fit = fit;
              _camera.setValue(fit.toMatrix());
          }) {
    if (!_options.stills) {
        _options.stills = VideoStills::overChannel();
    }
    if (!_options.renderer) {
        _options.renderer = renderComposedOutput;
    }
    if (MediaHost::isInstalled()) {
        _caption = MediaHost::current().captionController();
    }
    if (isVideo()) {
        _video = std::make_unique<ComposeVideo>(_media->file(), _options.players);
        _videoListener = _video->addListener([this] { notifyListeners(); });
    }
    _viewer.addListener([this] {
        const QTransform& m = _viewer.value();
        // The lengths of the two transformed axes give the zoom even under rotation: m11 = 0 with
        // m12 = 2 still reads as 2. The margin up to 1.01 keeps rounding errors from counting as
        // zoomed.
        const double scale = std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
        _zoomed.setValue(scale > 1.01);
    });
}

ComposeEntry::~ComposeEntry() {
    dispose();
}

bool ComposeEntry::isImage() const {
    return dynamic_cast<const ImageMedia*>(_media.get()) != nullptr;
}

bool ComposeEntry::isVideo() const {
    return dynamic_cast<const VideoMedia*>(_media.get()) != nullptr;
}

std::optional<QSizeF> ComposeEntry::sourceSize() const {
    return _source ? std::optional(QSizeF(_source->size())) : std::nullopt;
}

// Without a crop layer this dereferences the source's size, so callers check for a source first.
QRectF ComposeEntry::cameraContentRect() const {
    return _cropLayer ? _cropLayer->crop() : QRectF(QPointF(0, 0), *sourceSize());
}

std::optional<QSizeF> ComposeEntry::contentSize() const {
    return _source ? std::optional(cameraContentRect().size()) : _options.contentSize;
}

QTransform ComposeEntry::cropOutputCamera() const {
    if (!_cropLayer || _cropLayer->crop().topLeft() == QPointF(0, 0)) {
        return _camera.value();
    }
    const QPointF corner = _cropLayer->crop().topLeft();
    // QTransform applies the left factor first: a point of the cropped output is moved to its
    // place in the source, then through the camera. With the crop's corner at (100, 50) and a
    // camera that only scales by 0.5, the output's (0, 0) lands on (50, 25).
    return QTransform::fromTranslate(corner.x(), corner.y()) * _camera.value();
}

void ComposeEntry::setDrawing(std::shared_ptr<ComposeDrawing> drawing) {
    _drawing = std::move(drawing);
}

// Takes the smaller of the two scales so the whole content shows, centres it, and takes off the
// content's own scaled offset. For a 400x400 rectangle at the origin and content of 800x400
// starting at (100, 0), the scale is 0.5, the x shift -50 and the y shift 100. The content must
// not be empty, as its sides are divisors.
CameraFit ComposeEntry::fitOf(const QRectF& fit, const QRectF& content) {
    const double scale = std::min(fit.width() / content.width(), fit.height() / content.height());
    return {fit.left() + (fit.width() - content.width() * scale) / 2 - content.left() * scale,
            fit.top() + (fit.height() - content.height() * scale) / 2 - content.top() * scale,
            scale};
}

void ComposeEntry::placeCamera(const CameraFit& fit) {
    // A running animation would otherwise overwrite this placement with its next step.
    _cameraAnimator.cancel();
    _fit = fit;
    _camera.setValue(fit.toMatrix());
}

void ComposeEntry::setFitRect(QRectF rect) {
    if (_fitRect.value() == rect) {
        return;
    }
    const bool wasEmpty = isEmptyRect(_fitRect.value());
    // Stored even while there is no source, because storeSource() places the camera by it once the
    // picture arrives.
    _fitRect.setValue(rect);
    if (!_source || isEmptyRect(rect)) {
        return;
    }
    const CameraFit fit = fitOf(rect, cameraContentRect());
    // Only a change from one usable rectangle to another is animated; the first one places the
    // camera directly, as there is no earlier position to move from.
    if (!wasEmpty && isCameraPlaced()) {
        _cameraAnimator.animate(fit);
        return;
    }
    placeCamera(fit);
}

void ComposeEntry::refitCamera(std::optional<Curve> curve, std::chrono::milliseconds duration) {
    if (!_source || isEmptyRect(_fitRect.value())) {
        return;
    }
    _cameraAnimator.animate(fitOf(_fitRect.value(), cameraContentRect()), std::move(curve),
                            duration);
}

void ComposeEntry::bakeViewerTransform() {
    const QTransform m = _viewer.value();
    if (m.m11() == 1 && m.dx() == 0 && m.dy() == 0) {
        return;
    }
    // Folds the viewer's transform into the fit, so the picture stays where it is when the viewer
    // goes back to identity. A viewer scale of 2 with dx 10 over a fit of tx 5 and scale 0.5 gives
    // tx 20 and scale 1. m11 serves both axes, which takes an even scale without rotation for
    // granted.
    placeCamera({m.dx() + _fit.tx * m.m11(), m.dy() + _fit.ty * m.m11(), m.m11() * _fit.scale});
    _viewer.setValue(QTransform());
    _zoomed.setValue(false);
}

bool ComposeEntry::hasEdits() const {
    if (!isImage()) {
        return false;
    }
    return (_cropLayer && _cropLayer->hasAppliedEdits()) ||
           (_drawing && (_drawing->hasStrokes() || _drawing->hasTexts()));
}

void ComposeEntry::storeSource(QImage image) {
    // Calls that overlap may each decode the file; the later result is dropped here, so a crop
    // layer built on the first picture still matches it.
    if (_source || image.isNull()) {
        return; // the first picture stays
    }
    _source = std::move(image);
    if (!isEmptyRect(_fitRect.value())) {
        // Before the notification, so listeners find the new picture already fitted.
        placeCamera(fitOf(_fitRect.value(), cameraContentRect()));
    }
    notifyListeners();
}

QCoro::Task<std::optional<QImage>> ComposeEntry::ensureSource() {
    if (_source || !isImage()) {
        co_return std::optional<QImage>(_source); // a copy: co_return moves from a member
    }
    const Weak<ComposeEntry> self(this);
    // Named: g++ 12 destroys a temporary awaited in place twice.
    auto decoding = onWorker([path = _media->file()] { return decodeSourceFile(path); });
    QImage decoded = co_await std::move(decoding);
    if (!self.get() || disposed()) {
        co_return std::nullopt;
    }
    storeSource(std::move(decoded));
    co_return std::optional<QImage>(_source); // a copy: co_return moves from a member
}

// Needs a source. Edits that change nothing leave their field unset.
ComposeRenderInput ComposeEntry::renderInput() const {
    ComposeRenderInput input;
    input.source = *_source;
    if (_cropLayer && _cropLayer->hasAppliedEdits()) {
        input.crop = CropExport{_cropLayer->exportMatrix(), _cropLayer->exportSize()};
    }
    if (_drawing && (_drawing->hasStrokes() || _drawing->hasTexts())) {
        input.drawing = _drawing->snapshot();
    }
    return input;
}

QCoro::Task<std::optional<QImage>> ComposeEntry::composedImage() {
    const Weak<ComposeEntry> self(this);
    // A send right after a tool's Done comes while the tool screen is still leaving, before
    // its edit reached this item: the output waits for it.
    co_await awaitToolRun();
    if (!self.get()) {
        co_return std::nullopt;
    }
    // No value means there is nothing to compose, and captureImage() falls back to the source.
    if (!hasEdits()) {
        co_return std::nullopt;
    }
    if (_preview) {
        co_return std::optional<QImage>(_preview);
    }
    co_await renderPreview();
    if (!self.get()) {
        co_return std::nullopt;
    }
    co_return std::optional<QImage>(_preview);
}

QCoro::Task<void> ComposeEntry::renderPreview() {
    const Weak<ComposeEntry> self(this);
    // Callers share one render. Say a caller waits at generation 3 and an edit makes it 4: the old
    // render ends without storing its output, the caller sees the numbers differ and goes round to
    // join or start the render for 4.
    while (true) {
        const int generation = _previewGeneration;
        if (_preview) {
            co_return; // the output of the edit as it stands is there
        }
        if (!_pendingPreview) {
            Promise<void> pending;
            _pendingPreview = pending;
            detach(composePreview(pending));
        }
        const Promise<void> pending = *_pendingPreview;
        co_await pending.result();
        if (!self.get() || disposed() || _previewGeneration == generation) {
            co_return;
        }
    }
}

QCoro::Task<void> ComposeEntry::composePreview(Promise<void> done) {
    const Weak<ComposeEntry> self(this);
    const int generation = _previewGeneration;
    // After an invalidation _pendingPreview may already hold a newer render, which this one must
    // not clear. It runs before the promise is settled, so a waiter that wakes up finds no
    // finished render still pending.
    const auto settle = [&] {
        if (self.get() && _previewGeneration == generation) {
            _pendingPreview.reset();
        }
    };
    try {
        co_await ensureSource();
        if (!self.get() || disposed() || !_source) {
            settle();
            done.complete();
            co_return;
        }
        // The input is gathered in the capture, before the worker starts, so the worker gets its
        // own ComposeRenderInput and does not reach into the entry.
        auto rendering =
            onWorker([render = _options.renderer, input = renderInput()] { return render(input); });
        QImage output = co_await std::move(rendering);
        // An edit made during the render has outdated this output; it is dropped, but the promise
        // still completes so that its waiters can look again.
        if (!self.get() || disposed() || _previewGeneration != generation) {
            settle();
            done.complete();
            co_return;
        }
        _preview = std::move(output);
        notifyListeners();
        settle();
        done.complete();
    } catch (...) {
        // With the pending render cleared, the next request tries again instead of meeting the
        // same failure.
        settle();
        done.fail(std::current_exception());
    }
}

// Forgetting the pending render lets the next request start a new one without waiting for the old,
// whose generation no longer matches.
void ComposeEntry::invalidatePreview() {
    _preview.reset();
    _pendingPreview.reset();
    ++_previewGeneration;
    notifyListeners();
}

QCoro::Task<std::optional<QImage>> ComposeEntry::captureImage() {
    if (!isImage()) {
        co_return std::nullopt;
    }
    const Weak<ComposeEntry> self(this);
    std::optional<QImage> output = co_await composedImage();
    if (!self.get()) {
        co_return std::nullopt;
    }
    // Without edits, or without a rendered output, the plain source is the result.
    if (!output) {
        output = co_await ensureSource();
    }
    if (!self.get() || disposed()) {
        co_return std::nullopt;
    }
    co_return output;
}

QCoro::Task<std::optional<QImage>> ComposeEntry::ensurePoster() {
    if (_source || !isVideo()) {
        co_return std::optional<QImage>(_source); // a copy: co_return moves from a member
    }
    const Weak<ComposeEntry> self(this);
    // The poster is the frame at the trimmed start, or at 0 without a trim.
    const std::int64_t atMs =
        _video->videoEdit().trimStart ? _video->videoEdit().trimStart->count() : 0;
    QImage poster;
    // A failure anywhere in here leaves the poster null; storeSource() ignores that, and the
    // caller gets an empty result instead of an exception.
    try {
        const auto png = co_await _options.stills->poster(_media->file(), atMs);
        if (png) {
            auto decoding = onWorker([bytes = *png] {
                try {
                    return decodeImage(bytes);
                } catch (const ImageDecodeError&) {
                    return QImage();
                }
            });
            poster = co_await std::move(decoding);
        }
    } catch (...) {
    }
    if (!self.get() || disposed()) {
        co_return std::nullopt;
    }
    storeSource(std::move(poster));
    co_return std::optional<QImage>(_source); // a copy: co_return moves from a member
}

QCoro::Task<std::optional<QImage>> ComposeEntry::ensureToolPicture() {
    return isVideo() ? ensurePoster() : ensureSource();
}

QCoro::Task<void> ComposeEntry::awaitToolRun() {
    const Weak<ComposeEntry> self(this);
    // A loop, because another tool may have begun by the time this one wakes up. The weak
    // reference is checked first, as _toolRun belongs to the entry.
    while (self.get() && _toolRun) {
        auto closing = _toolRun->result(); // named: g++ 12 destroys awaited temporaries twice
        co_await std::move(closing);
    }
}

QCoro::Task<bool> ComposeEntry::runTool(std::function<QCoro::Task<bool>()> open) {
    const Weak<ComposeEntry> self(this);
    // A tool tapped just after another's Done opens once that one's edit has arrived.
    co_await awaitToolRun();
    if (!self.get()) {
        co_return false;
    }
    const auto picture = co_await ensureToolPicture();
    // Two calls can both get past awaitToolRun() and wait for the picture; the first to resume
    // sets _toolRun, and the other gives up here.
    if (!self.get() || disposed() || !picture || _toolRun) {
        co_return false;
    }
    if (_video) {
        _video->pause(); // it stays paused afterwards
    }
    Promise<void> run;
    _toolRun = run;
    // Ends the run (on every way out; the entry may be gone by then): from here on an output
    // asked for renders the tool's edit.
    const auto settle = [&] {
        if (self.get()) {
            _toolRun.reset();
        }
        // Completed even when the entry is gone, so nobody waits for good, and after _toolRun is
        // cleared, since awaitToolRun() looks at it again on waking.
        run.complete();
    };
    bool applied = false;
    try {
        auto opened = open();
        applied = co_await std::move(opened);
    } catch (...) {
        settle();
        throw;
    }
    if (!self.get() || disposed() || !applied) {
        settle();
        co_return false;
    }
    if (isImage()) {
        // Must come before settle(): a send waiting in composedImage() wakes up once the run ends
        // and would otherwise take the cached output from before this edit. After settle() it
        // shares the render started below.
        invalidatePreview();
        settle();
        co_await renderPreview();
    } else {
        settle();
    }
    // Asked again because the entry may have gone during the render.
    co_return self.get() && !disposed();
}

QCoro::Task<void> ComposeEntry::openCropEditor(std::weak_ptr<ComposeTools> tools) {
    auto running = runTool([this, tools]() -> QCoro::Task<bool> {
        const std::shared_ptr<ComposeTools> held = tools.lock();
        if (!held) {
            co_return false;
        }
        // runTool() calls this only once a picture is stored, so the layer can be built here.
        ensureCropLayer();
        co_return co_await held->crop(*this);
    });
    const bool applied = co_await std::move(running);
    if (!applied || !_video) {
        co_return;
    }
    VideoEditValues::Changes changes;
    // A true result means the action above ran to its end, so _cropLayer is set.
    if (_cropLayer->hasAppliedEdits()) {
        changes.crop = cropGeometryFrom(*_cropLayer);
    } else {
        changes.clearCrop = true;
    }
    _video->setVideoEdit(_video->videoEdit().copyWith(changes));
}

QCoro::Task<void> ComposeEntry::openDrawEditor(std::weak_ptr<ComposeTools> tools) {
    auto running = runTool([this, tools]() -> QCoro::Task<bool> {
        const std::shared_ptr<ComposeTools> held = tools.lock();
        if (!held) {
            co_return false;
        }
        co_return co_await held->draw(*this);
    });
    const bool applied = co_await std::move(running);
    // An image's drawing is rendered into its output by runTool(); a video needs it as a separate
    // overlay file.
    if (applied && _video) {
        snapshotDrawOverlay();
    }
}

void ComposeEntry::snapshotDrawOverlay() {
    const auto size = sourceSize();
    if (!size || !_video) {
        return;
    }
    VideoEditValues::Changes changes;
    if (!_drawing || (!_drawing->hasStrokes() && !_drawing->hasTexts())) {
        // Copied before the edit changes, as the path is still needed to delete the file
        // afterwards.
        const std::optional<VideoDrawOverlay> dropped = _video->videoEdit().overlay;
        changes.clearOverlay = true;
        _video->setVideoEdit(_video->videoEdit().copyWith(changes));
        if (dropped) {
            QFile::remove(dropped->path);
        }
        return;
    }
    // Drawn at the size of the source picture, which for a video is its poster.
    const QImage overlay = renderDrawingOverlay(*size, _drawing->snapshot());
    const auto path =
        _options.storeOverlay ? _options.storeOverlay(pngBytes(overlay)) : std::nullopt;
    // With no way to store the overlay, or when storing gives no path, the video keeps the overlay
    // it had.
    if (!path) {
        return;
    }
    changes.overlay = VideoDrawOverlay{*path, overlay.width(), overlay.height()};
    const std::optional<VideoDrawOverlay> replaced = _video->videoEdit().overlay;
    _video->setVideoEdit(_video->videoEdit().copyWith(changes));
    // When the new drawing was stored under the same path, removing the old file would delete the
    // new one. The edit is switched over first, so it does not point at a removed file.
    if (replaced && replaced->path != *path) {
        QFile::remove(replaced->path); // the drawing it replaced is nobody's any more
    }
}

CropImageLayer* ComposeEntry::ensureCropLayer() {
    // Built once and then kept, so a reopened crop tool finds the earlier crop; null while there
    // is no source.
    if (!_cropLayer && _source) {
        _cropLayer = std::make_unique<CropImageLayer>(*_source);
    }
    return _cropLayer.get();
}

VideoCropGeometry ComposeEntry::cropGeometryFrom(const CropImageLayer& layer) {
    const QTransform m = layer.exportMatrix();
    VideoCropGeometry geometry;
    // QTransform maps (x, y) to (m11·x + m21·y + dx, m12·x + m22·y + dy).
    geometry.transform = {m.m11(), m.m21(), m.dx(), m.m12(), m.m22(), m.dy(), 0, 0, 1};
    // Rounded to whole pixels: 640.4 becomes 640, 640.5 becomes 641.
    geometry.outputWidth = int(std::lround(layer.crop().width()));
    geometry.outputHeight = int(std::lround(layer.crop().height()));
    return geometry;
}

// May be called before destruction; the destructor's own call then returns at once.
void ComposeEntry::dispose() {
    if (disposed()) {
        return;
    }
    _cameraAnimator.dispose();
    if (_video) {
        // Removed before the video is disposed, so that nothing it still reports is passed on to
        // this entry's listeners.
        if (_videoListener) {
            _video->removeListener(*_videoListener);
        }
        _video->dispose();
    }
    _source.reset();
    _preview.reset();
    _cropLayer.reset();
    _drawing.reset();
    _caption.reset();
    Emitter::dispose();
}

} // namespace vexo
