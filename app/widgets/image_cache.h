#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"

#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>

namespace tovik {

// A source of one picture. Two providers that name the same picture share one cache entry:
// their cache keys are equal and `sameImage` confirms it.
class ImageProvider {
public:
    virtual ~ImageProvider() = default;

    virtual QString cacheKey() const = 0;
    virtual bool sameImage(const ImageProvider& other) const {
        return cacheKey() == other.cacheKey();
    }
    virtual QString debugLabel() const = 0;
    // Fetches and decodes the picture; the decoding runs off the UI thread. Throws when there
    // is no picture to show.
    virtual QCoro::Task<QImage> load() const = 0;
};

using ImageProviderPtr = std::shared_ptr<const ImageProvider>;

// The process-wide store of decoded pictures: least recently used entries go first once the
// decoded bytes pass the cap; a picture larger than the cap is shown but not kept. Loads of one
// key that overlap share one fetch and one decode. Failures are not kept, so the next request
// tries again. Runs on the UI thread.
class ImageCache : public vexo::HasWeak {
public:
    static constexpr std::int64_t kDefaultMaxBytes = 300LL * 1024 * 1024;

    explicit ImageCache(std::int64_t maxBytes = kDefaultMaxBytes);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    void setMaxBytes(std::int64_t maxBytes);
    std::int64_t maxBytes() const { return _maxBytes; }
    std::int64_t currentBytes() const { return _bytes; }
    int entryCount() const { return static_cast<int>(_entries.size()); }
    int pendingCount() const { return static_cast<int>(_pending.size()); }

    // The picture when it is decoded and kept already.
    std::optional<QImage> peek(const ImageProvider& provider);
    // The picture, loading it unless it is kept or on its way.
    QCoro::Task<QImage> obtain(ImageProviderPtr provider);
    void evict(const QString& key);
    // Forgets every kept picture; loads under way still answer but keep nothing.
    void clear();

private:
    struct Entry {
        ImageProviderPtr provider;
        QImage image;
        std::int64_t bytes = 0;
        std::list<QString>::iterator recency;
    };
    struct Pending {
        ImageProviderPtr provider;
        vexo::Promise<QImage> result;
    };

    static QCoro::Task<void> run(vexo::Weak<ImageCache> self, QString key,
                                 ImageProviderPtr provider, vexo::Promise<QImage> result);
    void keep(const QString& key, ImageProviderPtr provider, const QImage& image);
    void trimTo(std::int64_t maxBytes);

    std::int64_t _maxBytes;
    std::int64_t _bytes = 0;
    std::map<QString, Entry> _entries;
    // Most recently used first.
    std::list<QString> _recency;
    std::map<QString, Pending> _pending;
};

ImageCache& imageCache();

} // namespace tovik
