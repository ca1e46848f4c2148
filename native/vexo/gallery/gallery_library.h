#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::gallery {

enum class MediaKind { image, video };

// The folders that stand for the photo library: the user's Pictures and Videos folders.
struct LibraryRoots {
    QString pictures;
    QString videos;

    // The XDG Pictures and Videos folders of the running user.
    static LibraryRoots standard();
};

// One indexed file. The id is the hex SHA-1 of its canonical path, so it says nothing about where
// the file lives and only the index turns it back into a path.
struct LibraryItem {
    QString id;
    QString path;
    MediaKind kind = MediaKind::image;
    std::int64_t modifiedMs = 0;
    // When it was made (see madeTimeMs): what orders the library.
    std::int64_t madeMs = 0;
    // Ids of the folder albums that hold it, besides Recents and Videos.
    QString folderAlbumId;
    bool screenshot = false;
};

// A folder as it was last read: its entries and the time it changed, so that a rescan can reuse
// what it found while the folder's own time is unchanged.
struct FolderListing {
    std::int64_t changedMs = 0;
    std::vector<LibraryItem> files;
    QStringList subfolders;
};

struct LibraryAlbum {
    QString id;
    QString name;
};

// A read-only picture of the library at one moment: every item newest made first and the albums
// that can hold them. Built on a worker and then shared, never changed.
class Library {
public:
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxFiles = 50'000;

    // Reads the roots. Folders whose change time is the one `previous` saw are not read again.
    static std::shared_ptr<const Library> scan(const LibraryRoots& roots,
                                               const Library* previous = nullptr);

    const std::vector<LibraryItem>& items() const { return _items; }
    const LibraryItem* find(const QString& id) const;
    // Recents, Videos, Screenshots, then each first-level folder by name, each only when some
    // item of `kind` (any when none) is in it.
    std::vector<LibraryAlbum> albums() const;
    // The items of an album (Recents for an unknown id) of `kind`, newest first.
    std::vector<const LibraryItem*> itemsOf(const QString& albumId,
                                            std::optional<MediaKind> kind) const;
    // Every folder that was scanned, for watching.
    QStringList folders() const { return _listings.keys(); }
    // How many folders this scan read from disk (the others came from the previous scan).
    int foldersRead() const { return _foldersRead; }

private:
    std::vector<LibraryItem> _items;
    QHash<QString, int> _byId;
    std::vector<LibraryAlbum> _folderAlbums;
    QHash<QString, FolderListing> _listings;
    int _foldersRead = 0;

    friend class LibraryScanner;
};

inline constexpr const char* kRecentsAlbumId = "recents";
inline constexpr const char* kVideosAlbumId = "videos";
inline constexpr const char* kScreenshotsAlbumId = "screenshots";

} // namespace orvane::gallery
