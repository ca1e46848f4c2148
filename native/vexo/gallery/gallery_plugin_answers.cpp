/*
 * Answers the calls that list albums and assets, render thumbnails and resolve files. Each answer
 * reads its arguments first and then hands a callback to `withLibrary`, which may run it at once
 * or after a scan. Listings ask for an up-to-date index, while calls that carry an id accept the
 * current one. Reading asset facts and rendering thumbnails move on to the thread pool with copies
 * of the items, so that work does not depend on the index staying alive. The reply travels in a
 * shared pointer because a `std::function` needs a copyable callable.
 */
#include "native/vexo/gallery/gallery_plugin.h"

#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

using gallery::Library;
using gallery::LibraryItem;
using gallery::MediaKind;

const QString kAnyFilter = QStringLiteral("any");
const QString kBadArgs = QStringLiteral("bad_args");
const QString kNotFound = QStringLiteral("not_found");
const QString kNoAssetMessage = QStringLiteral("no asset for id");

// The largest thumbnail side served; bigger requests get this size.
constexpr std::int64_t kMaxThumbnailPx = 4096;

// An integer argument: a whole number of either kind; a fraction counts as missing.
std::optional<std::int64_t> wholeArg(const vexo::Value& arguments, const QString& key) {
    const vexo::ValueMap* map = vexo::toMap(arguments);
    const vexo::Value* value = map ? map->find(key) : nullptr;
    if (!value) {
        return std::nullopt;
    }
    if (const auto* integer = value->get<std::int64_t>()) {
        return *integer;
    }
    const auto* real = value->get<double>();
    // 12.0 is accepted as 12, while 12.5, NaN and infinity are refused. The bound keeps the value
    // within the range where doubles hold whole numbers exactly, and so the cast below cannot
    // overflow.
    if (!real || !std::isfinite(*real) || std::trunc(*real) != *real || std::abs(*real) > 9.0e15) {
        return std::nullopt;
    }
    return std::int64_t(*real);
}

QString filterOf(const vexo::Value& arguments) {
    return vexo::stringArg(arguments, QStringLiteral("filter")).value_or(kAnyFilter);
}

// Any text other than "image" or "video", including the default "any", gives no restriction
// instead of an error.
std::optional<MediaKind> kindOfFilter(const QString& filter) {
    if (filter == QLatin1String("image")) {
        return MediaKind::image;
    }
    if (filter == QLatin1String("video")) {
        return MediaKind::video;
    }
    return std::nullopt;
}

QString kindText(MediaKind kind) {
    return kind == MediaKind::video ? QStringLiteral("video") : QStringLiteral("image");
}

vexo::Value assetEntry(const LibraryItem& item, const gallery::MediaFacts& facts) {
    return vexo::ValueMap{
        {QStringLiteral("id"), vexo::Value(item.id)},
        {QStringLiteral("kind"), vexo::Value(kindText(item.kind))},
        {QStringLiteral("duration_ms"),
         item.kind == MediaKind::video ? vexo::Value(facts.durationMs.value_or(0)) : vexo::Value()},
        {QStringLiteral("width"), vexo::Value(facts.size.width())},
        {QStringLiteral("height"), vexo::Value(facts.size.height())},
        {QStringLiteral("created_ms"), vexo::Value(item.madeMs)}};
}

// The file of an item, when it is still the regular file the index found at its path.
bool isIndexedFile(const LibraryItem& item) {
    // `isFile` follows links, so a link put in the file's place needs its own test. Comparing the
    // canonical path also catches a parent folder that has since become a link, and a missing file
    // fails `isFile`.
    const QFileInfo info(item.path);
    return info.isFile() && !info.isSymLink() && info.isReadable() &&
           info.canonicalFilePath() == item.path;
}

} // namespace

void GalleryPlugin::answerAlbums(const vexo::Value& arguments, vexo::MethodResult result) {
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    const auto kind = kindOfFilter(filterOf(arguments));
    withLibrary(
        [reply, kind](const Library& library) {
            vexo::ValueList albums;
            for (const auto& album : library.albums()) {
                const auto items = library.itemsOf(album.id, kind);
                // An album may hold items, just none of the wanted kind. Skipping it here also
                // guarantees that `front()` below has an item; being the newest, that one decides
                // the cover kind.
                if (items.empty()) {
                    continue;
                }
                albums.emplace_back(vexo::ValueMap{
                    {QStringLiteral("id"), vexo::Value(album.id)},
                    {QStringLiteral("name"), vexo::Value(album.name)},
                    {QStringLiteral("count"), vexo::Value(std::int64_t(items.size()))},
                    {QStringLiteral("cover_kind"), vexo::Value(kindText(items.front()->kind))}});
            }
            reply->success(std::move(albums));
        },
        true);
}

void GalleryPlugin::answerAssets(const vexo::Value& arguments, vexo::MethodResult result) {
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    const QString albumId = vexo::stringArg(arguments, QStringLiteral("albumId"))
                                .value_or(QString::fromLatin1(gallery::kRecentsAlbumId));
    const QString filter = filterOf(arguments);
    // A missing or fractional bound becomes 0, so a call without "end" gets an empty list, not the
    // whole album.
    const std::int64_t start = wholeArg(arguments, QStringLiteral("start")).value_or(0);
    const std::int64_t end = wholeArg(arguments, QStringLiteral("end")).value_or(0);
    withLibrary(
        [this, reply, albumId, filter, start, end](const Library&) {
            // The callback may use `this`: it either runs during the call or waits in the
            // plug-in's own queue, which ends with the plug-in.
            const ItemList& items = fetched(albumId, filter);
            const auto count = std::int64_t(items.size());
            // With 50 items, a request for 40 to 60 gives 40 to 50, and one for 60 to 10 gives 50
            // to 50, which is empty. Clamping `end` from `lower` upwards keeps the range from
            // running backwards.
            const std::int64_t lower = std::clamp<std::int64_t>(start, 0, count);
            const std::int64_t upper = std::clamp<std::int64_t>(end, lower, count);
            std::vector<LibraryItem> slice;
            for (std::int64_t index = lower; index < upper; ++index) {
                // Items are copied because the list points into the index, which a later scan may
                // replace while the worker is still reading files.
                slice.push_back(*items[std::size_t(index)]);
            }
            // Sizes come from the files (a video's from its probe): off the UI thread.
            QThreadPool::globalInstance()->start([reply, facts = _facts, slice = std::move(slice)] {
                // The worker shares ownership of the facts cache, so it can finish even after the
                // plug-in is gone. Entries keep the order of the slice.
                vexo::ValueList entries;
                entries.reserve(slice.size());
                for (const LibraryItem& item : slice) {
                    entries.push_back(assetEntry(item, facts->factsOf(item)));
                }
                reply->success(std::move(entries));
            });
        },
        true);
}

void GalleryPlugin::answerThumbnail(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto assetId = vexo::stringArg(arguments, QStringLiteral("assetId"));
    const auto sizePx = wholeArg(arguments, QStringLiteral("sizePx"));
    // The size has no default, and a side below 1 is refused here, before any scan is started.
    if (!assetId || !sizePx || *sizePx < 1) {
        result.error(kBadArgs, QStringLiteral("missing assetId/sizePx"));
        return;
    }
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    // The limit is applied in 64 bits before narrowing, so a request for 5000000000 becomes 4096
    // and does not wrap around in an `int`.
    const int side = int(std::min(*sizePx, kMaxThumbnailPx));
    withLibrary([reply, id = *assetId, side](const Library& library) {
        // An id from an earlier listing may be gone after a rescan; that is answered as not found.
        const LibraryItem* item = library.find(id);
        if (!item) {
            reply->error(kNotFound, kNoAssetMessage);
            return;
        }
        QThreadPool::globalInstance()->start([reply, item = *item, side] {
            const auto made = gallery::renderThumbnail(item, side);
            if (const auto* failure = std::get_if<gallery::ThumbnailFailure>(&made)) {
                reply->error(QStringLiteral("encode_failed"), failure->message);
                return;
            }
            const auto& jpeg = std::get<gallery::ThumbnailJpeg>(made);
            // The size sent is that of the finished picture, which can be smaller than the side
            // asked for.
            reply->success(vexo::ValueMap{{QStringLiteral("bytes"), vexo::Value(jpeg.bytes)},
                                          {QStringLiteral("width"), jpeg.size.width()},
                                          {QStringLiteral("height"), jpeg.size.height()}});
        });
    });
}

void GalleryPlugin::answerResolveFile(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto assetId = vexo::stringArg(arguments, QStringLiteral("assetId"));
    if (!assetId) {
        result.error(kBadArgs, QStringLiteral("missing assetId"));
        return;
    }
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    withLibrary([reply, id = *assetId](const Library& library) {
        const LibraryItem* item = library.find(id);
        // Being in the index is not enough: the file may have been removed or replaced since the
        // scan, so the disk is checked before its path is given out.
        if (!item) {
            reply->error(kNotFound, kNoAssetMessage);
        } else if (!isIndexedFile(*item)) {
            reply->error(QStringLiteral("no_resource"),
                         QStringLiteral("asset has no readable resource"));
        } else {
            // The original itself: a copy could be read half-written and would need a name.
            reply->success(item->path);
        }
    });
}

const GalleryPlugin::ItemList& GalleryPlugin::fetched(const QString& albumId,
                                                      const QString& filter) {
    // The filter is part of the key because each one yields its own list, as in "recents|video"
    // and "recents|any".
    const QString key = albumId + QLatin1Char('|') + filter;
    auto found = _fetchCache.find(key);
    if (found == _fetchCache.end()) {
        // Needs an index, so call this only from within a `withLibrary` use. The returned
        // reference lasts only until the cache is next changed: an insert may move the lists and a
        // finished scan clears them.
        found = _fetchCache.insert(key, _library->itemsOf(albumId, kindOfFilter(filter)));
    }
    return *found;
}

} // namespace orvane
