/*
 * Delivers a photo's pictures to one callback in rising quality, as a single coroutine that
 * start() launches. The blurred frame goes out before any wait, then the medium and full pictures
 * follow once decoded. The full decode overlaps the medium one, but its result is awaited last, so
 * the order of frames holds whichever finishes first.
 */
#include "app/widgets/message/assets/photo_frame_stream.h"

#include "app/widgets/message/assets/message_asset_view.h"
#include "vexo/src/core/detach.h"

namespace tovik {

PhotoFrameStream::PhotoFrameStream(Asset asset, ImageProviderPtr medium,
                                   std::shared_ptr<ImageFiles> files, ImageCache& cache)
    : _asset(std::move(asset))
    , _medium(std::move(medium))
    , _files(std::move(files))
    , _cache(cache) {}

void PhotoFrameStream::start(std::function<void(const PhotoFrame&)> onFrame) {
    // Stored before run() is started, because a QCoro task runs at once up to its first suspension
    // and calls _onFrame on the way.
    _onFrame = std::move(onFrame);
    vexo::detach(run());
}

QCoro::Task<void> PhotoFrameStream::run() {
    const auto self = vexo::weak(this);
    PhotoFrame blurred;
    if (_asset.inlinePreview && !_asset.inlinePreview->isEmpty()) {
        blurred.previewBytes = _asset.inlinePreview;
    }
    _onFrame(blurred);
    // The callback may have destroyed the stream, so self is tested before any member is read.
    if (!self || _asset.fileId.isEmpty() || !_files) {
        co_return;
    }
    // The full picture downloads and decodes while the medium step is shown.
    ImageProviderPtr full = std::make_shared<const RemoteImageProvider>(
        ImageFileRef{_asset.fileId, assetFilename(_asset), _asset.key, _asset.iv, _asset.checksum,
                     _asset.size.value_or(0)},
        _files, MessageAssetView::kPhotoAutoPriority, ImageFileKind::full);
    // Calling this starts the work; awaiting it only further down is what lets both pictures load
    // side by side.
    QCoro::Task<QImage> fullDecode = _cache.obtain(full);
    if (_medium) {
        bool decoded = true;
        try {
            co_await _cache.obtain(_medium);
        } catch (...) {
            decoded = false;
        }
        if (!self) {
            co_return;
        }
        // A failed medium picture skips only its own frame, and the full one is still awaited.
        if (decoded) {
            _onFrame({PhotoQuality::medium, std::nullopt, _medium});
        }
    }
    bool fullDecoded = true;
    try {
        co_await std::move(fullDecode);
    } catch (...) {
        fullDecoded = false;
    }
    if (self && fullDecoded) {
        _onFrame({PhotoQuality::full, std::nullopt, full});
    }
}

} // namespace tovik
