#include "native/vexo/folder_listing.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace orvane {
namespace {

// A folder below the item: never through a link.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A file below the item: never through a link, and never waiting on a pipe put in its place.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

ListedIdentity identityInStatus(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

QString cancelledText() {
    return QStringLiteral("cancelled");
}

// Whether a folder entry can be a file or a folder, the only kinds the walk lists: links,
// sockets, pipes and devices are left out before their names are kept.
bool mayBeListed(int folder, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG:
    case DT_DIR:
        return true;
    case DT_UNKNOWN: {
        // The file system does not say: its status does. One that cannot be read is kept, and
        // the walk reports it.
        struct stat status;
        return ::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
               S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
    }
    default:
        return false;
    }
}

// What reading a folder's names gave: all of them, or more than the room left in the listing.
enum class NamesRead { whole, pastRoom };

// The names of the files and folders in the folder open at `folder`, in byte order, without "."
// and "..": or the error that stopped the reading. The reading stops once the names pass `room`,
// so a folder far past the listing's bounds costs no more than the bounds; a cancel stops it
// early too, with what it has read.
std::variant<NamesRead, int> readNames(int folder, std::vector<QByteArray>& names,
                                       const std::atomic<bool>& cancelled, std::size_t room) {
    // The listing reads its own descriptor: closing it leaves the walk's descriptor open.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return errno;
    }
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    int error = 0;
    while (!cancelled.load() && names.size() <= room) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            mayBeListed(folder, *entry)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    if (error != 0) {
        return error;
    }
    if (names.size() > room) {
        return NamesRead::pastRoom;
    }
    std::sort(names.begin(), names.end());
    return NamesRead::whole;
}

} // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        if (_fd >= 0) {
            ::close(_fd);
        }
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

OwnedFd::~OwnedFd() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

// One walk down a listed folder: each folder is entered through the descriptor of the one above
// it, opened without following a link and checked to be the folder its entry names.
class FolderWalk {
public:
    FolderWalk(FolderListing& listing, const QString& topName, const std::atomic<bool>& cancelled,
               const ListingLimits& limits)
        : _listing(listing), _topName(topName), _cancelled(cancelled), _limits(limits) {}

    // Lists what the folder at `level` below the item, open at `descriptor`, holds.
    std::optional<QString> folder(int descriptor, int index, int level) {
        std::vector<QByteArray> names;
        const std::size_t listed = _listing._entries.size();
        const std::size_t room = listed < _limits.entries ? _limits.entries - listed : 0;
        const auto read = readNames(descriptor, names, _cancelled, room);
        if (const int* error = std::get_if<int>(&read)) {
            return cannotRead(index, *error);
        }
        if (std::get<NamesRead>(read) == NamesRead::pastRoom) {
            return tooMany();
        }
        for (QByteArray& name : names) {
            if (_cancelled.load()) {
                return cancelledText();
            }
            if (auto failure = entry(descriptor, index, level, std::move(name))) {
                return failure;
            }
        }
        return _cancelled.load() ? std::optional(cancelledText()) : std::nullopt;
    }

private:
    std::optional<QString> entry(int descriptor, int parent, int level, QByteArray name) {
        struct stat status;
        if (::fstatat(descriptor, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return std::nullopt; // removed since the folder was read: nothing to pack
            }
            return cannotRead(parent, errno, name);
        }
        const bool isFolder = S_ISDIR(status.st_mode);
        if (!isFolder && !S_ISREG(status.st_mode)) {
            return std::nullopt; // a link, a socket, a pipe or a device
        }
        auto& entries = _listing._entries;
        if (entries.size() >= _limits.entries) {
            return tooMany();
        }
        const int index = static_cast<int>(entries.size());
        entries.push_back(
            {parent, name, isFolder, identityInStatus(status), status.st_size, status.st_mtime});
        if (!isFolder) {
            return std::nullopt;
        }
        if (level + 1 > _limits.depth) {
            return QStringLiteral("%1 nests folders more than %2 levels deep, too deep for one "
                                  "archive")
                .arg(_topName)
                .arg(_limits.depth);
        }
        OwnedFd opened(::openat(descriptor, name.constData(), kFolderFlags));
        struct stat openedStatus;
        if (!opened || ::fstat(opened.get(), &openedStatus) != 0) {
            return cannotRead(index, errno);
        }
        if (identityInStatus(openedStatus) != identityInStatus(status)) {
            return QStringLiteral("%1 changed while it was read")
                .arg(_listing.pathOf(std::size_t(index), _topName));
        }
        return folder(opened.get(), index, level + 1);
    }

    QString tooMany() const {
        return QStringLiteral("%1 holds more than %2 files and folders, too many for one archive")
            .arg(_topName)
            .arg(_limits.entries);
    }

    QString cannotRead(int index, int error, const QByteArray& name = {}) const {
        QString path = _listing.pathOf(std::size_t(index), _topName);
        if (!name.isEmpty()) {
            path += u'/' + QFile::decodeName(name);
        }
        return QStringLiteral("cannot read %1: %2").arg(path, systemError(error));
    }

    FolderListing& _listing;
    const QString& _topName;
    const std::atomic<bool>& _cancelled;
    const ListingLimits& _limits;
};

std::variant<FolderListing, QString> FolderListing::walk(const QString& item,
                                                         const std::atomic<bool>& cancelled,
                                                         const ListingLimits& limits) {
    const QString topName = QFileInfo(item).fileName();
    FolderListing listing;
    // The item is opened as what it names, a link given as the item included (the user chose
    // where it leads). Never waiting on a pipe: anything but a file or folder is refused below.
    listing._top = OwnedFd(
        ::open(QFile::encodeName(item).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (!listing._top || ::fstat(listing._top.get(), &status) != 0) {
        return QStringLiteral("cannot read %1: %2").arg(topName, systemError(errno));
    }
    const bool isFolder = S_ISDIR(status.st_mode);
    if (!isFolder && !S_ISREG(status.st_mode)) {
        return QStringLiteral("%1 is neither a file nor a folder").arg(topName);
    }
    listing._entries.push_back(
        {-1, {}, isFolder, identityInStatus(status), status.st_size, status.st_mtime});
    if (isFolder) {
        FolderWalk walk(listing, topName, cancelled, limits);
        if (auto failure = walk.folder(listing._top.get(), 0, 0)) {
            return *failure;
        }
    }
    return listing;
}

QString FolderListing::pathOf(std::size_t entry, const QString& topName) const {
    QStringList parts;
    for (int at = static_cast<int>(entry); at > 0; at = _entries[std::size_t(at)].parent) {
        parts.prepend(QFile::decodeName(_entries[std::size_t(at)].name));
    }
    parts.prepend(topName);
    return parts.join(u'/');
}

std::variant<OwnedFd, QString> FolderListing::open(std::size_t entry, const QString& topName) {
    const ListedEntry& listed = _entries[entry];
    if (listed.parent < 0) {
        const int copy = ::fcntl(_top.get(), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            return QStringLiteral("cannot read %1: %2").arg(topName, systemError(errno));
        }
        return OwnedFd(copy);
    }
    const auto folder = folderDescriptor(listed.parent, topName);
    if (const auto* failure = std::get_if<QString>(&folder)) {
        return *failure;
    }
    OwnedFd opened(::openat(std::get<int>(folder), listed.name.constData(),
                            listed.folder ? kFolderFlags : kFileFlags));
    struct stat status;
    const bool same = opened && ::fstat(opened.get(), &status) == 0 &&
                      identityInStatus(status) == listed.identity &&
                      S_ISDIR(status.st_mode) == listed.folder;
    if (!same) {
        // A link put in its place fails to open (ELOOP): it is another file now.
        const int error = opened ? 0 : errno;
        if (error != 0 && error != ELOOP) {
            return QStringLiteral("cannot read %1: %2")
                .arg(pathOf(entry, topName), systemError(error));
        }
        return QStringLiteral("%1 changed while it was packed").arg(pathOf(entry, topName));
    }
    return opened;
}

std::variant<int, QString> FolderListing::folderDescriptor(int folder, const QString& topName) {
    // The folders from the item's first level down to `folder`.
    std::vector<int> chain;
    for (int at = folder; at > 0; at = _entries[std::size_t(at)].parent) {
        chain.push_back(at);
    }
    std::reverse(chain.begin(), chain.end());
    std::size_t kept = 0;
    while (kept < _openFolders.size() && kept < chain.size() &&
           _openFolders[kept].first == chain[kept]) {
        ++kept;
    }
    _openFolders.erase(_openFolders.begin() + std::ptrdiff_t(kept), _openFolders.end());
    for (std::size_t level = kept; level < chain.size(); ++level) {
        const int above = level == 0 ? _top.get() : _openFolders[level - 1].second.get();
        const ListedEntry& listed = _entries[std::size_t(chain[level])];
        OwnedFd opened(::openat(above, listed.name.constData(), kFolderFlags));
        struct stat status;
        if (!opened || ::fstat(opened.get(), &status) != 0 ||
            identityInStatus(status) != listed.identity) {
            return QStringLiteral("%1 changed while it was packed")
                .arg(pathOf(std::size_t(chain[level]), topName));
        }
        _openFolders.emplace_back(chain[level], std::move(opened));
    }
    return _openFolders.empty() ? _top.get() : _openFolders.back().second.get();
}

} // namespace orvane
