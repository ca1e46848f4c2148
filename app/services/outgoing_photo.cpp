// A photo from disk: its preview, the source of its thumbnail and the staged WebP.

#include "app/services/media_encoding.h"
#include "app/services/outgoing_media.h"
#include "app/services/outgoing_media_internal.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/media/x_media_probes.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <stdexcept>

namespace tovik {

// Held through a shared pointer by the object and by each coroutine it starts, so a preview,
// thumbnail or encode still running can finish after the OutgoingImageFromFile itself is gone.
struct OutgoingImageFromFile::State {
    QString file;
    QString sourceName;
    bool sourceIsTemporaryCopy = false;
    // Set once in the constructor from isAnimationFormat. When true no WebP is made: the source
    // file itself is the upload and keeps its own name.
    bool keepsSource = false;
    vexo::Promise<OutgoingMediaPreview> preview;
    // None is a normal answer here: the picture is within kThumbnailSide, or no pixels could be
    // rendered for it.
    vexo::Promise<std::optional<QByteArray>> thumb;
    // The staged WebP (or the source), made on first use; forgotten when it failed.
    std::optional<vexo::Promise<QString>> resolved;
};

namespace {

using ImageState = OutgoingImageFromFile::State;

// The probe answers from the host; without one (or when it fails) the picture is measured here.
QCoro::Task<std::optional<vexo::XImageThumbnail>> outgoingProbedThumbnail(QString path,
                                                                          int maxLongest) {
    try {
        auto probing = vexo::XImageProbe::thumbnail(path, maxLongest);
        // Awaited inside the try rather than passed on as a task, so that a failure raised while
        // the probe runs also ends in the catch and becomes none.
        co_return co_await std::move(probing);
    } catch (...) {
        co_return std::nullopt;
    }
}

// What the worker hands back: the full picture's size as it is seen after rotation, and the
// already scaled-down pixels.
struct OutgoingDecodedPreview {
    QSize upright;
    QImage small;
};

// Settles the preview promise on every path, with a value or with the error. The thumbnail and the
// encode both wait for that promise, so leaving it open would hang them and each caller of
// preview().
QCoro::Task<void> resolveImagePreview(std::shared_ptr<ImageState> state) {
    try {
        OutgoingMediaPreview preview;
        preview.size = QFileInfo(state->file).size();
        auto probing = outgoingProbedThumbnail(state->file, kInlinePreviewSide);
        if (const auto probed = co_await std::move(probing)) {
            // The size comes from the source, not from the small PNG, because resolveImageThumb
            // later compares it with kThumbnailSide.
            preview.width = static_cast<std::int32_t>(probed->sourceWidth);
            preview.height = static_cast<std::int32_t>(probed->sourceHeight);
            preview.inlinePreview = inlinePreviewOf(QImage::fromData(probed->png, "PNG"));
        } else {
            auto decoding = vexo::onWorker([path = state->file] {
                QImageReader reader(path);
                if (!openOutgoingReader(reader)) {
                    throw std::runtime_error("not a picture that can be sent as a photo");
                }
                reader.setAutoTransform(true);
                // Qt's 270 degree turn and the two mirrored quarter turns contain the Rotate90 bit
                // as well, so this one test covers every case where width and height swap. A
                // picture stored as 4000x3000 with such a turn is reported as 3000x4000.
                const bool turned =
                    reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
                const QSize stored = reader.size();
                OutgoingDecodedPreview result{turned ? stored.transposed() : stored, {}};
                // Qt scales first and rotates afterwards, so the target must be worked out from
                // the stored size. Using the upright size for a turned picture would squeeze it
                // into the wrong proportions.
                reader.setScaledSize(
                    fittedSize(stored.width(), stored.height(), kInlinePreviewSide));
                result.small = reader.read();
                // QImageReader reports a failed decode as a null image; throwing turns that into a
                // failed preview.
                if (result.small.isNull()) {
                    throw std::runtime_error(reader.errorString().toStdString());
                }
                return result;
            });
            const auto decoded = co_await std::move(decoding);
            preview.width = decoded.upright.width();
            preview.height = decoded.upright.height();
            preview.inlinePreview = inlinePreviewOf(decoded.small);
        }
        state->preview.complete(preview);
    } catch (...) {
        state->preview.fail(std::current_exception());
    }
}

// Runs after the preview because it needs the measured size; if the preview failed, the same error
// becomes the thumbnail's failure.
QCoro::Task<void> resolveImageThumb(std::shared_ptr<ImageState> state) {
    try {
        const OutgoingMediaPreview preview = co_await state->preview.result();
        // The longer side decides: 1280x960 gets no separate thumbnail, while 1281x700 goes on to
        // be rendered.
        if (std::max(preview.width, preview.height) <= kThumbnailSide) {
            state->thumb.complete(std::nullopt);
            co_return;
        }
        auto probing = outgoingProbedThumbnail(state->file, kThumbnailSide);
        if (const auto probed = co_await std::move(probing)) {
            state->thumb.complete(probed->png);
            co_return;
        }
        auto rendering = vexo::onWorker([path = state->file] {
            const auto image = decodeUprightFitted(path, kThumbnailSide);
            return image ? outgoingPngOf(*image) : QByteArray();
        });
        const QByteArray png = co_await std::move(rendering);
        // Empty bytes are how the worker says that nothing could be decoded. They turn into none,
        // so a picture that cannot be rendered here does not fail the thumbnail.
        state->thumb.complete(png.isEmpty() ? std::nullopt : std::optional(png));
    } catch (...) {
        state->thumb.fail(std::current_exception());
    }
}

// The encode needs nothing the preview finds, so it runs beside it rather than after it; a
// picture whose preview fails is still not sent.
QCoro::Task<QByteArray> encodeImageBesidePreview(std::shared_ptr<ImageState> state) {
    auto encoding = vexo::onWorker([path = state->file] { return encodePhotoFileWebP(path); });
    // The error is kept instead of handled in the catch, because C++ does not allow co_await
    // inside a handler and the encode still has to be awaited.
    std::exception_ptr previewFailure;
    try {
        co_await state->preview.result();
    } catch (...) {
        previewFailure = std::current_exception();
    }
    // Awaited in every case: the worker resumes this frame when it is done.
    std::optional<QByteArray> webp;
    try {
        webp = co_await std::move(encoding);
    } catch (...) {
        // When both fail, the preview's error is the one reported; the encode's own error is
        // passed on only if the preview succeeded.
        if (!previewFailure) {
            throw;
        }
    }
    if (previewFailure) {
        std::rethrow_exception(previewFailure);
    }
    // The value is present here: a failed encode has left through one of the two throws above.
    co_return *std::move(webp);
}

// Gives the path to upload. An animation is answered with its own path and nothing is written; any
// other picture is encoded and its bytes staged in `directory` under the WebP name.
QCoro::Task<QString> encodeImageSource(std::shared_ptr<ImageState> state, QString directory) {
    if (state->keepsSource) {
        co_await state->preview.result();
        // A failed thumbnail does not stop the animation. The wait only means that the thumbnail's
        // work on the file is over before the path is handed out.
        try {
            co_await state->thumb.result();
        } catch (...) {
        }
        co_return state->file;
    }
    auto encoding = encodeImageBesidePreview(state);
    const QByteArray webp = co_await std::move(encoding);
    co_return stageOutgoingBytes(directory, webpNameOf(state->sourceName), webp);
}

QCoro::Task<void> runImageEncode(std::shared_ptr<ImageState> state, QString directory,
                                 vexo::Promise<QString> done) {
    try {
        // The task is created only when its turn comes, so a waiting photo has not started its
        // encode. The lambda owns copies of the state and directory until then.
        auto encoding = outgoingEncodes().run<QString>(
            [state, directory] { return encodeImageSource(state, directory); });
        done.complete(co_await std::move(encoding));
    } catch (...) {
        // Cleared before the promise fails, so a waiter that is resumed by the failure and asks
        // again starts a new encode instead of receiving the old error.
        state->resolved.reset(); // the next call encodes again
        done.fail(std::current_exception());
    }
}

} // namespace

OutgoingImageFromFile::OutgoingImageFromFile(QString file, QString name, bool sourceIsTemporaryCopy)
    : _state(std::make_shared<State>()) {
    _state->file = std::move(file);
    // `file` has been moved from by now, so the fallback name is taken from the stored path.
    _state->sourceName = name.isEmpty() ? outgoingLastSegment(_state->file) : std::move(name);
    _state->sourceIsTemporaryCopy = sourceIsTemporaryCopy;
    _state->keepsSource = isAnimationFormat(_state->file);
    // Started last, since both coroutines read the state as soon as they run.
    vexo::detach(resolveImagePreview(_state));
    vexo::detach(resolveImageThumb(_state));
}

// Follows the same choice as encodeImageSource, so the announced name carries the type of the file
// that is uploaded.
QString OutgoingImageFromFile::fileName() const {
    return _state->keepsSource ? _state->sourceName : webpNameOf(_state->sourceName);
}

QCoro::Task<OutgoingMediaPreview> OutgoingImageFromFile::preview() const {
    return _state->preview.result();
}

QCoro::Task<std::optional<QByteArray>> OutgoingImageFromFile::thumbSource() const {
    return _state->thumb.result();
}

// Callers share one encode: while it runs, or once it has succeeded, later calls get the same
// promise. The directory of the call that started it is the one used, and one passed later is
// ignored.
QCoro::Task<QString> OutgoingImageFromFile::resolveFile(QString directory) const {
    if (!_state->resolved) {
        vexo::Promise<QString> done;
        _state->resolved = done;
        vexo::detach(runImageEncode(_state, std::move(directory), done));
    }
    return _state->resolved->result();
}

// Describes the original file, not the staged WebP, with the flag that tells whether that original
// is the program's own copy. A photo has no bookmark and no video edits.
std::optional<PendingSource> OutgoingImageFromFile::source() const {
    return PendingSource{_state->file, _state->sourceIsTemporaryCopy, std::nullopt, std::nullopt};
}

bool OutgoingImageFromFile::uploadIsTemporaryCopy() const {
    // The staged WebP is ours; an animation is sent from where it lies.
    return _state->keepsSource ? _state->sourceIsTemporaryCopy : true;
}

} // namespace tovik
