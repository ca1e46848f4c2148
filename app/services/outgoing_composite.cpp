// A picture rendered by the compose page.

#include "app/services/media_encoding.h"
#include "app/services/outgoing_media.h"
#include "app/services/outgoing_media_internal.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/crypto/worker.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {

// Held jointly by the media object and its running coroutines, so an encode can finish after the
// object is gone. The image is set in the constructor and not changed afterwards.
struct OutgoingImageFromComposite::State {
    QImage image;
    vexo::Promise<OutgoingMediaPreview> preview;
    vexo::Promise<std::optional<QByteArray>> thumb;
    // The staged WebP, made on first use; forgotten when it failed.
    std::optional<vexo::Promise<QString>> resolved;
};

namespace {

using CompositeState = OutgoingImageFromComposite::State;

// Runs detached with nobody to catch an exception, so each outcome, failure included, goes into
// the thumb promise.
QCoro::Task<void> resolveCompositeThumb(std::shared_ptr<CompositeState> state) {
    try {
        const QImage& image = state->image;
        // A picture that already fits needs no larger thumbnail. A null image has sides of 0 and
        // also ends here, while its preview fails.
        if (std::max(image.width(), image.height()) <= kThumbnailSide) {
            state->thumb.complete(std::nullopt);
            co_return;
        }
        auto rendering = outgoingEncodes().run<QByteArray>([image]() -> QCoro::Task<QByteArray> {
            co_return co_await vexo::onWorker([image] {
                const QSize size = fittedSize(image.width(), image.height(), kThumbnailSide);
                return outgoingPngOf(
                    image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            });
        });
        state->thumb.complete(co_await std::move(rendering));
    } catch (...) {
        state->thumb.fail(std::current_exception());
    }
}

QCoro::Task<void> runCompositeEncode(std::shared_ptr<CompositeState> state, QString directory,
                                     vexo::Promise<QString> done, QString name) {
    try {
        // Behind the thumbnail, which was queued first.
        auto encoding =
            outgoingEncodes().run<QByteArray>([image = state->image]() -> QCoro::Task<QByteArray> {
                co_return co_await vexo::onWorker([image] {
                    // Rendered pixels are already upright, hence orientation 1. The image shares
                    // its pixels with the state, and converting it inside the encode leaves the
                    // state's copy as it was.
                    auto webp = encodePhotoWebP(UprightImage{image, 1});
                    if (!webp) {
                        throw std::runtime_error("WebP encoding failed");
                    }
                    return *std::move(webp);
                });
            });
        const QByteArray webp = co_await std::move(encoding);
        done.complete(stageOutgoingBytes(directory, name, webp));
    } catch (...) {
        // Cleared before the failure is announced, so that a caller who retries on hearing it
        // starts a new encode. The waiting callers are still reached through done, a handle of its
        // own.
        state->resolved.reset(); // the next call encodes again
        done.fail(std::current_exception());
    }
}

} // namespace

OutgoingImageFromComposite::OutgoingImageFromComposite(QImage image)
    : _state(std::make_shared<State>()) {
    _state->image = std::move(image);
    if (_state->image.isNull()) {
        _state->preview.fail(
            std::make_exception_ptr(std::runtime_error("no rendered picture to send")));
    } else {
        OutgoingMediaPreview preview;
        preview.width = _state->image.width();
        preview.height = _state->image.height();
        preview.inlinePreview = inlinePreviewOf(_state->image);
        _state->preview.complete(preview);
    }
    // Started here, after the image is set, so that the thumbnail enters the shared encode queue
    // ahead of the full-size encode, which waits for resolveFile.
    vexo::detach(resolveCompositeThumb(_state));
}

QString OutgoingImageFromComposite::fileName() const {
    return QStringLiteral("compose_%1x%2.webp")
        .arg(_state->image.width())
        .arg(_state->image.height());
}

QCoro::Task<OutgoingMediaPreview> OutgoingImageFromComposite::preview() const {
    return _state->preview.result();
}

QCoro::Task<std::optional<QByteArray>> OutgoingImageFromComposite::thumbSource() const {
    return _state->thumb.result();
}

QCoro::Task<QString> OutgoingImageFromComposite::resolveFile(QString directory) const {
    // The first call decides the directory. Later calls share its promise and get the same path,
    // whatever directory they pass, unless the encode failed.
    if (!_state->resolved) {
        vexo::Promise<QString> done;
        // Stored before the encode starts, because the failure path clears this very field;
        // storing it afterwards could keep a failed promise.
        _state->resolved = done;
        vexo::detach(runCompositeEncode(_state, std::move(directory), done, fileName()));
    }
    return _state->resolved->result();
}

} // namespace tovik
