#pragma once

#include "native/vexo/gallery/gallery_library.h"

#include <QByteArray>
#include <QHash>
#include <QSize>

#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>

namespace orvane::gallery {

// What an item's page entry says beyond the index: its size as shown and a video's length.
struct MediaFacts {
    QSize size;
    std::optional<std::int64_t> durationMs;
};

// Facts read from the files themselves (picture headers, the video probe), kept per path and
// modification time so that a second page never reads a file again. Safe on any thread.
class MediaFactsCache {
public:
    MediaFacts factsOf(const LibraryItem& item);
    // How many files were read rather than found in the cache.
    int filesRead() const;

private:
    struct Entry {
        std::int64_t modifiedMs = 0;
        MediaFacts facts;
    };
    mutable std::mutex _mutex;
    QHash<QString, Entry> _entries;
    int _filesRead = 0;
};

struct ThumbnailJpeg {
    QByteArray bytes;
    QSize size;
};

struct ThumbnailFailure {
    QString message;
};

// A square JPEG (quality 85) of side `sizePx`, never enlarged: the middle of an upright picture
// decoded to cover that square within the safe decoder's limits, or of a video's first frame.
std::variant<ThumbnailJpeg, ThumbnailFailure> renderThumbnail(const LibraryItem& item, int sizePx);

} // namespace orvane::gallery
