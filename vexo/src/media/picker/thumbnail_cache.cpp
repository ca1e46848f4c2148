#include "vexo/src/media/picker/thumbnail_cache.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/image/image_decoder.h"

namespace vexo {
namespace {

QCoro::Task<QImage> fetchAndDecode(XGalleryBackend& gallery, QString assetId, int sizePx) {
    const XAssetThumbnail thumbnail = co_await gallery.thumbnail(std::move(assetId), sizePx);
    // Pictures of the folders count as pictures from others: the safe decoder, off the UI
    // thread.
    // Named before the co_await: g++ 12 destroys a temporary callable there twice. The tile
    // shows the picture whole inside its square, so it is shrunk to fit here, once, rather than
    // scaled in every frame.
    auto decode = [bytes = thumbnail.bytes, sizePx] {
        const QImage image = decodeImage(bytes);
        return image.width() > sizePx || image.height() > sizePx
                   ? image.scaled(sizePx, sizePx, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   : image;
    };
    co_return co_await onWorker(std::move(decode));
}

} // namespace

ThumbnailCache::ThumbnailCache(XGalleryBackend& gallery)
    : _loader([&gallery](QString assetId, int sizePx) {
        return fetchAndDecode(gallery, std::move(assetId), sizePx);
    }) {}

QString ThumbnailCache::keyOf(const QString& assetId, int sizePx) {
    return assetId + QLatin1Char('|') + QString::number(sizePx);
}

std::optional<QImage> ThumbnailCache::peek(const QString& assetId, int sizePx) {
    const auto found = _byKey.constFind(keyOf(assetId, sizePx));
    if (found == _byKey.cend()) {
        return std::nullopt;
    }
    _cache.splice(_cache.end(), _cache, *found);
    return (*found)->second;
}

QCoro::Task<QImage> ThumbnailCache::load(QString assetId, int sizePx) {
    if (auto cached = peek(assetId, sizePx)) {
        co_return *cached;
    }
    const QString key = keyOf(assetId, sizePx);
    Promise<QImage> pending;
    if (const auto found = _inflight.constFind(key); found != _inflight.cend()) {
        pending = *found;
    } else {
        _inflight.insert(key, pending);
        detach(request(key, assetId, sizePx, pending));
    }
    co_return co_await pending.result();
}

QCoro::Task<void> ThumbnailCache::request(QString key, QString assetId, int sizePx,
                                          Promise<QImage> promise) {
    const auto self = weak(this);
    const Loader loader = _loader; // the cache may go while the request runs
    try {
        QImage image = co_await loader(std::move(assetId), sizePx);
        if (self && self->_inflight.value(key).sameAs(promise)) {
            self->_inflight.remove(key);
            self->insert(key, image);
        }
        promise.complete(std::move(image));
    } catch (...) {
        if (self && self->_inflight.value(key).sameAs(promise)) {
            self->_inflight.remove(key);
        }
        promise.fail(std::current_exception());
    }
}

void ThumbnailCache::insert(const QString& key, const QImage& image) {
    if (const auto found = _byKey.constFind(key); found != _byKey.cend()) {
        _cache.erase(*found);
    }
    _cache.emplace_back(key, image);
    _byKey.insert(key, std::prev(_cache.end()));
    if (int(_cache.size()) > kCapacity) {
        _byKey.remove(_cache.front().first);
        _cache.pop_front();
    }
}

void ThumbnailCache::clear() {
    _cache.clear();
    _byKey.clear();
    _inflight.clear();
    _ringsSeen.clear();
}

} // namespace vexo
