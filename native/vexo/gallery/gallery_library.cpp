/*
 * Builds an index of the pictures and videos below two root folders and answers lookups by id and
 * album. Library::scan hands both roots to one LibraryScanner, which fills a new Library with
 * folder listings, items and albums, taking over from the previous Library what has not changed.
 * Only after both walks are the items sorted and the id index built, since that index stores
 * positions. Lookups return pointers into the Library, so callers must keep it alive while they
 * use them.
 */
#include "native/vexo/gallery/gallery_library.h"

#include "native/vexo/gallery/picture_made_time.h"
#include "vexo/src/image/image_decoder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>

namespace orvane::gallery {
namespace {

QString hexSha1(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The id depends on the path alone, so an album keeps it from scan to scan, and loses it when the
// folder is renamed or moved.
QString folderAlbumId(const QString& canonicalFolder) {
    return QStringLiteral("folder_") + hexSha1(canonicalFolder);
}

// A root the index may read: an existing folder that is neither the home folder nor the root of
// the file system (a user whose Pictures folder is unset gets their home folder from XDG).
QString usableRoot(const QString& root) {
    if (root.isEmpty()) {
        return {};
    }
    // Resolves symbolic links, so a root that merely links to the home folder is caught below as
    // well. The result is empty when the path does not exist.
    const QString canonical = QFileInfo(root).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir() || canonical == QDir::rootPath() ||
        canonical == QFileInfo(QDir::homePath()).canonicalFilePath()) {
        return {};
    }
    return canonical;
}

// The kind of a file by its first bytes: the picture formats the application decodes and the
// containers the player opens. Nothing for anything else.
std::optional<MediaKind> sniffMediaKind(const QByteArray& head) {
    if (vexo::sniffImageFormat(head)) {
        return MediaKind::image;
    }
    // An ISO media file starts with a 4-byte box size followed by "ftyp"; RIFF likewise has a size
    // in bytes 4 to 7 and its form type in bytes 8 to 11, hence the minimum of 12.
    const bool isoMedia = head.size() >= 12 && head.mid(4, 4) == "ftyp";
    const bool matroska = head.startsWith("\x1A\x45\xDF\xA3");
    const bool avi = head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "AVI ";
    if (isoMedia || matroska || avi) {
        return MediaKind::video;
    }
    return std::nullopt;
}

// A file that cannot be opened counts as no media, so it is left out without failing the scan.
std::optional<MediaKind> sniffFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return sniffMediaKind(file.read(16));
}

} // namespace

LibraryRoots LibraryRoots::standard() {
    return {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)};
}

// Walks the roots breadth first within the depth and file limits.
class LibraryScanner {
public:
    // `previous` may be null, as on a first scan; otherwise it must outlive the scanner.
    LibraryScanner(const Library* previous, Library& library)
        : _previous(previous), _library(library) {}

    void scanRoot(const QString& root, const QString& screenshots) {
        struct Pending {
            QString folder;
            int depth;
            QString albumId;
        };
        // The vector serves as a queue read by index, and processed folders stay in it. An empty
        // album id marks files lying directly in the root.
        std::vector<Pending> queue{{root, 0, {}}};
        for (std::size_t next = 0; next < queue.size(); ++next) {
            // Copied, because push_back below may move the vector's elements.
            const Pending pending = queue[next];
            if (_library._listings.contains(pending.folder)) {
                continue; // Pictures and Videos may overlap
            }
            // The reference points into a hash that the next listingOf call may rearrange, so it
            // is good for this round only.
            const FolderListing& listing = listingOf(pending.folder);
            // Each item is copied: the stored listing stays free of album marks, which are set
            // anew on every scan.
            for (LibraryItem item : listing.files) {
                // The count runs across both roots, so a first root that uses up the limit leaves
                // no room for files of the second.
                if (_files >= Library::kMaxFiles) {
                    return;
                }
                ++_files;
                item.folderAlbumId = pending.albumId;
                // Without the second test, files directly in the root would count as screenshots
                // whenever no screenshots folder was found, both ids being empty.
                item.screenshot = pending.albumId == _screenshotsId && !_screenshotsId.isEmpty();
                _library._items.push_back(std::move(item));
            }
            // The root has depth 0, so a limit of 3 would read depths 0, 1 and 2 and queue nothing
            // deeper.
            if (pending.depth + 1 >= Library::kMaxDepth) {
                continue;
            }
            for (const QString& subfolder : listing.subfolders) {
                QString albumId = pending.albumId;
                // Only first-level folders become albums; deeper ones inherit, so files in
                // Pictures/Trip/Day1 belong to Trip.
                if (pending.depth == 0) {
                    albumId = folderAlbumId(subfolder);
                    if (subfolder == screenshots) {
                        // Gets an id to mark its items but no folder album, since albums() already
                        // offers Screenshots as a fixed one.
                        _screenshotsId = albumId;
                    } else {
                        _library._folderAlbums.push_back(
                            {albumId, QFileInfo(subfolder).fileName()});
                    }
                }
                queue.push_back({subfolder, pending.depth + 1, albumId});
            }
        }
    }

private:
    // Answers the folder's listing and stores it in the new Library, where it serves both the
    // overlap check in scanRoot and the next scan.
    const FolderListing& listingOf(const QString& folder) {
        // A folder's time moves when entries are added, removed or renamed. While it is equal, the
        // whole listing is taken over without reading the folder; subfolders are still compared on
        // their own.
        const std::int64_t changedMs = QFileInfo(folder).lastModified().toMSecsSinceEpoch();
        // A folder read before whose files did not change keeps what was read of them: reading
        // when each picture was made opens the file.
        QHash<QString, const LibraryItem*> readBefore;
        if (_previous) {
            const auto known = _previous->_listings.constFind(folder);
            if (known != _previous->_listings.cend()) {
                if (known->changedMs == changedMs) {
                    return *_library._listings.insert(folder, *known);
                }
                for (const LibraryItem& item : known->files) {
                    // The pointers lead into the previous Library, which is not modified here.
                    readBefore.insert(item.path, &item);
                }
            }
        }
        // Counts the folders really read, not those taken over above.
        ++_library._foldersRead;
        FolderListing listing;
        listing.changedMs = changedMs;
        // Hidden entries and symbolic links are left out; QDir never lists "." and "..".
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                listing.subfolders << entry.absoluteFilePath();
                continue;
            }
            if (!entry.isFile()) {
                continue;
            }
            const QString path = entry.absoluteFilePath();
            const std::int64_t modifiedMs = entry.lastModified().toMSecsSinceEpoch();
            // Reached when the folder changed: a file with the same path and time keeps its
            // earlier entry, and the rest are opened and sniffed again. Files of no known kind are
            // dropped.
            if (const LibraryItem* kept = readBefore.value(path);
                kept && kept->modifiedMs == modifiedMs) {
                listing.files.push_back(*kept);
            } else if (const auto kind = sniffFile(path)) {
                listing.files.push_back(
                    {hexSha1(path), path, *kind, modifiedMs, madeTimeMs(path), {}, false});
            }
        }
        return *_library._listings.insert(folder, std::move(listing));
    }

    const Library* _previous;
    Library& _library;
    int _files = 0;
    QString _screenshotsId;
};

std::shared_ptr<const Library> Library::scan(const LibraryRoots& roots, const Library* previous) {
    auto library = std::make_shared<Library>();
    LibraryScanner scanner(previous, *library);
    const QString pictures = usableRoot(roots.pictures);
    if (!pictures.isEmpty()) {
        // The root is canonical, so this matches the absolute path its subfolder is listed under.
        scanner.scanRoot(pictures, pictures + QStringLiteral("/Screenshots"));
    }
    const QString videos = usableRoot(roots.videos);
    if (!videos.isEmpty()) {
        scanner.scanRoot(videos, {});
    }
    // Files made in the same tick of the file system's clock fall back to their last change.
    std::stable_sort(library->_items.begin(), library->_items.end(),
                     [](const LibraryItem& a, const LibraryItem& b) {
                         // Newest first. The path settles the last ties, so equal times give the
                         // same order on every scan.
                         if (a.madeMs != b.madeMs) {
                             return a.madeMs > b.madeMs;
                         }
                         return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs
                                                             : a.path < b.path;
                     });
    // Must follow the sort, because the values are positions in `_items`.
    for (int index = 0; index < int(library->_items.size()); ++index) {
        library->_byId.insert(library->_items[index].id, index);
    }
    std::stable_sort(library->_folderAlbums.begin(), library->_folderAlbums.end(),
                     [](const LibraryAlbum& a, const LibraryAlbum& b) {
                         return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                     });
    return library;
}

const LibraryItem* Library::find(const QString& id) const {
    const auto found = _byId.constFind(id);
    return found == _byId.cend() ? nullptr : &_items[*found];
}

// The three fixed albums come first, even when nothing is in them, then the folder albums by name.
std::vector<LibraryAlbum> Library::albums() const {
    std::vector<LibraryAlbum> albums{
        {QString::fromLatin1(kRecentsAlbumId), QStringLiteral("Recents")},
        {QString::fromLatin1(kVideosAlbumId), QStringLiteral("Videos")},
        {QString::fromLatin1(kScreenshotsAlbumId), QStringLiteral("Screenshots")}};
    albums.insert(albums.end(), _folderAlbums.begin(), _folderAlbums.end());
    return albums;
}

std::vector<const LibraryItem*> Library::itemsOf(const QString& albumId,
                                                 std::optional<MediaKind> kind) const {
    // An id that is neither Videos, Screenshots nor a folder album selects all items. Recents
    // works this way, and so does the id of a folder that has since disappeared.
    const bool known = std::any_of(_folderAlbums.begin(), _folderAlbums.end(),
                                   [&](const LibraryAlbum& album) { return album.id == albumId; });
    const auto inAlbum = [&](const LibraryItem& item) {
        if (albumId == QLatin1String(kVideosAlbumId)) {
            return item.kind == MediaKind::video;
        }
        if (albumId == QLatin1String(kScreenshotsAlbumId)) {
            return item.screenshot;
        }
        return !known || item.folderAlbumId == albumId;
    };
    // Keeps the order of `_items`, so every album is newest first too.
    std::vector<const LibraryItem*> chosen;
    for (const LibraryItem& item : _items) {
        if ((!kind || item.kind == *kind) && inAlbum(item)) {
            chosen.push_back(&item);
        }
    }
    return chosen;
}

} // namespace orvane::gallery
