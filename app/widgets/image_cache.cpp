/*
 * Answers a picture request from the kept entries first, then from a load of the same picture
 * under way, and starts a load when neither serves. `obtain` registers a promise and detaches
 * `run`, which loads, hands the image to `keep` and settles the promise. `_entries`, `_recency`
 * and `_bytes` change together, each entry holding the iterator of its own node in the list.
 */
#include "app/widgets/image_cache.h"

#include "vexo/src/core/detach.h"

namespace tovik {

ImageCache::ImageCache(std::int64_t maxBytes) : _maxBytes(maxBytes) {}

ImageCache::~ImageCache() = default;

void ImageCache::setMaxBytes(std::int64_t maxBytes) {
    _maxBytes = std::max<std::int64_t>(0, maxBytes);
    trimTo(_maxBytes);
}

std::optional<QImage> ImageCache::peek(const ImageProvider& provider) {
    const auto found = _entries.find(provider.cacheKey());
    if (found == _entries.end() || !found->second.provider->sameImage(provider)) {
        return std::nullopt;
    }
    // Splicing moves the node without invalidating the iterator stored in the entry.
    _recency.splice(_recency.begin(), _recency, found->second.recency);
    return found->second.image;
}

QCoro::Task<QImage> ImageCache::obtain(ImageProviderPtr provider) {
    if (auto kept = peek(*provider)) {
        co_return *kept;
    }
    const QString key = provider->cacheKey();
    const auto pending = _pending.find(key);
    if (pending != _pending.end() && pending->second.provider->sameImage(*provider)) {
        co_return co_await pending->second.result.result();
    }
    vexo::Promise<QImage> result;
    // When another picture holds this key, the new load goes unregistered: `run` finds a foreign
    // promise there and answers its caller without keeping the image.
    if (pending == _pending.end()) {
        _pending.emplace(key, Pending{provider, result});
    }
    vexo::detach(run(vexo::weak(this), key, provider, result));
    co_return co_await result.result();
}

QCoro::Task<void> ImageCache::run(vexo::Weak<ImageCache> self, QString key,
                                  ImageProviderPtr provider, vexo::Promise<QImage> result) {
    std::exception_ptr error;
    QImage image;
    try {
        image = co_await provider->load();
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        const auto pending = self->_pending.find(key);
        // After `clear` the key may belong to a newer load, which must stay registered. Removal
        // comes before settling, so resumed callers never find a finished load pending.
        if (pending != self->_pending.end() && pending->second.result.sameAs(result)) {
            self->_pending.erase(pending);
            if (!error) {
                self->keep(key, provider, image);
            }
        }
    }
    if (error) {
        result.fail(error);
    } else {
        result.complete(image);
    }
}

void ImageCache::keep(const QString& key, ImageProviderPtr provider, const QImage& image) {
    evict(key);
    const std::int64_t bytes = image.sizeInBytes();
    if (bytes > _maxBytes) {
        return;
    }
    // With a cap of 300 and 40 incoming, older entries shrink to 260 first.
    trimTo(_maxBytes - bytes);
    _recency.push_front(key);
    _entries.emplace(key, Entry{std::move(provider), image, bytes, _recency.begin()});
    _bytes += bytes;
}

void ImageCache::trimTo(std::int64_t maxBytes) {
    while (_bytes > maxBytes && !_recency.empty()) {
        evict(_recency.back());
    }
}

void ImageCache::evict(const QString& key) {
    const auto found = _entries.find(key);
    if (found == _entries.end()) {
        return;
    }
    _bytes -= found->second.bytes;
    // `key` may refer to this very node (`trimTo` passes `_recency.back()`), so it must not be
    // read from here on.
    _recency.erase(found->second.recency);
    _entries.erase(found);
}

void ImageCache::clear() {
    _entries.clear();
    _recency.clear();
    _bytes = 0;
    // Loads under way still answer their callers but keep nothing.
    _pending.clear();
}

ImageCache& imageCache() {
    static ImageCache cache;
    return cache;
}

} // namespace tovik
