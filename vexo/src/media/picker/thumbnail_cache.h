#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/gallery/x_gallery.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <list>
#include <optional>

namespace vexo {

// The picker's library thumbnails, decoded: at most kCapacity of them, the least recently used
// dropped first. Concurrent loads of one key share one request; requests are never cancelled
// (a tile that scrolled away still fills the cache). Decoding runs off the UI thread.
class ThumbnailCache : public HasWeak {
public:
    static constexpr int kCapacity = 200;

    // Fetches the thumbnail of an asset at a size in pixels and decodes it; throws on failure.
    using Loader = std::function<QCoro::Task<QImage>(QString assetId, int sizePx)>;

    // The library's thumbnails through `gallery`, decoded on a worker and shrunk to fit a
    // square of their size.
    explicit ThumbnailCache(XGalleryBackend& gallery);
    explicit ThumbnailCache(Loader loader) : _loader(std::move(loader)) {}

    // The cached picture, made the most recently used; none on a miss.
    std::optional<QImage> peek(const QString& assetId, int sizePx);
    // The picture, from the cache, a request under way or a new request.
    QCoro::Task<QImage> load(QString assetId, int sizePx);
    void clear();

    int size() const { return int(_cache.size()); }
    int inflight() const { return int(_inflight.size()); }
    // Asset ids whose selection ring has played its entry animation.
    QSet<QString>& ringsSeen() { return _ringsSeen; }

    static QString keyOf(const QString& assetId, int sizePx);

private:
    QCoro::Task<void> request(QString key, QString assetId, int sizePx, Promise<QImage> promise);
    void insert(const QString& key, const QImage& image);

    Loader _loader;
    // Most recent at the back.
    std::list<std::pair<QString, QImage>> _cache;
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> _byKey;
    QHash<QString, Promise<QImage>> _inflight;
    QSet<QString> _ringsSeen;
};

} // namespace vexo
