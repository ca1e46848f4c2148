#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <sys/types.h>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

// A descriptor of this code's own, closed when it goes.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : _fd(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();

    int get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// Which file or folder the walk met: a file swapped for another one is another inode.
struct ListedIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const ListedIdentity&) const = default;
};

// One folder or regular file of a listing, in the order the walk met it.
struct ListedEntry {
    // The folder entry it lies in; -1 for the listed item itself.
    int parent = -1;
    // Its name in that folder, as the file system spells it; empty for the item itself.
    QByteArray name;
    bool folder = false;
    ListedIdentity identity;
    qint64 size = 0;
    std::time_t modified = 0;
};

// Bounds of one listing. A tree past them is refused, never listed in part: an archive of part
// of a folder would look whole to whoever receives it.
struct ListingLimits {
    std::size_t entries = 250'000;
    // Each level holds a descriptor while the walk is below it.
    int depth = 128;
};

// A folder (or a single file) as one walk found it: every folder and regular file below it,
// reached through descriptors of the folders above and never through a symbolic link. Links
// below the item are left out: the file they name may lie anywhere, and their text is a path on
// this machine. The item itself may be a link, and is listed as what it names. Sockets, pipes
// and devices have no content and are left out.
class FolderListing {
public:
    // Lists `item`; answers why not when it cannot be read, is past `limits`, or `cancelled`
    // is set ("cancelled"), which the walk checks at every entry.
    static std::variant<FolderListing, QString>
    walk(const QString& item, const std::atomic<bool>& cancelled, const ListingLimits& limits = {});

    const std::vector<ListedEntry>& entries() const { return _entries; }
    // The entry's path below the item, joined with '/', starting with `topName`.
    QString pathOf(std::size_t entry, const QString& topName) const;

    // A descriptor on the entry as the walk met it, reached from the item down through each
    // folder, none of them followed if it has become a link and each checked to be the folder
    // listed; or why there is none (the entry was removed, swapped or changed meanwhile).
    // Keeps the folders of the last entry open, so the entries of one folder, read in listing
    // order, open one descriptor each.
    std::variant<OwnedFd, QString> open(std::size_t entry, const QString& topName);

private:
    friend class FolderWalk;
    FolderListing() = default;

    std::variant<int, QString> folderDescriptor(int folder, const QString& topName);

    // The item itself, opened once: what a link given as the item names.
    OwnedFd _top;
    std::vector<ListedEntry> _entries;
    // The folders opened for the last entry read, from the item's first level down.
    std::vector<std::pair<int, OwnedFd>> _openFolders;
};

} // namespace orvane
