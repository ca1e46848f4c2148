/*
 * Creates and checks the folders for temporary files, and creates files in them without replacing
 * existing ones. Opening the root and asking for a folder inside it both go through
 * openPrivateFolder, which works on an open descriptor and throws TempRootError with the path and
 * the reason. The object keeps just the root's path, so folder() checks the root again on each
 * call and then goes down one component at a time.
 */
#include "app/core/platform/private_temp_root.h"

#include "app/core/platform/data_roots.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tovik {
namespace {

// Closes a descriptor when it goes.
class Fd {
public:
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    // Swapping leaves the old descriptor with `other`, which closes it when it goes. In folder()
    // that is the parent's descriptor, released only after the child has been opened through it.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(_fd, other._fd);
        return *this;
    }
    int get() const { return _fd; }

private:
    int _fd;
};

TempRootError refusal(const QString& shown, const QString& why) {
    return TempRootError((shown + QStringLiteral(": ") + why).toStdString());
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates the folder `name` in `parent` when missing and opens it without following a link;
// refuses anything but a folder of this user, and narrows its permissions to 0700.
Fd openPrivateFolder(int parent, const QByteArray& name, const QString& shown) {
    // Creating first and accepting EEXIST avoids a separate existence test, whose answer could be
    // outdated by the time of the creation. What already stands there is judged by the steps
    // below.
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) {
        throw refusal(shown, QStringLiteral("cannot create: ") + errnoText(errno));
    }
    Fd folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        // The fstatat below may overwrite errno, so the reason of the failed open is kept for the
        // last message. That second look only picks a clearer message; the folder is refused
        // either way.
        const int error = errno;
        struct stat seen {};
        if (::fstatat(parent, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(seen.st_mode)) {
                throw refusal(shown, QStringLiteral("is a symbolic link"));
            }
            if (!S_ISDIR(seen.st_mode)) {
                throw refusal(shown, QStringLiteral("is not a folder"));
            }
        }
        throw refusal(shown, QStringLiteral("cannot open: ") + errnoText(error));
    }
    struct stat status {};
    // Asks the open descriptor, not the name, so that owner and mode belong to the very folder
    // that is returned.
    if (::fstat(folder.get(), &status) != 0) {
        throw refusal(shown, QStringLiteral("cannot read its status: ") + errnoText(errno));
    }
    if (status.st_uid != ::geteuid()) {
        throw refusal(shown, QStringLiteral("belongs to another user (uid %1)").arg(status.st_uid));
    }
    // The mask 07777 covers the set-id and sticky bits too, so 0750 and 01700 are both narrowed to
    // 0700, while a folder that already has 0700 is not touched.
    if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
        throw refusal(shown, QStringLiteral("cannot make it private: ") + errnoText(errno));
    }
    return folder;
}

Fd openRoot(const QString& path) {
    return openPrivateFolder(AT_FDCWD, QFile::encodeName(path), path);
}

} // namespace

const QString PrivateTempRoot::kCompose = QStringLiteral("compose");
const QString PrivateTempRoot::kCamera = QStringLiteral("vexo_camera");
const QString PrivateTempRoot::kPaste = QStringLiteral("paste");
// The drop handling recognises its temporary copies by this name in their path.
const QString PrivateTempRoot::kDrops = QStringLiteral("vexo_drops");
const QString PrivateTempRoot::kShare = QStringLiteral("tovik_share");
const QString PrivateTempRoot::kStaging = QStringLiteral("staging");

PrivateTempRoot PrivateTempRoot::openAt(const QString& path) {
    // Cleaning also removes a trailing slash; with it, the parent of "/a/tmp/" would come out as
    // "/a/tmp" instead of "/a".
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString parent = QFileInfo(absolute).absolutePath();
    if (!QDir().mkpath(parent)) {
        throw refusal(absolute, QStringLiteral("cannot create its parent folder"));
    }
    // Called for its checks alone: the returned descriptor closes at once.
    openRoot(absolute);
    return PrivateTempRoot(absolute);
}

PrivateTempRoot PrivateTempRoot::open() {
    return openAt(QDir(appCacheRoot()).filePath(QStringLiteral("tmp")));
}

QString PrivateTempRoot::folder(const QString& relative) const {
    // "staging/42" gives two components. An empty text, a leading slash or a double slash gives an
    // empty component and is rejected before any folder is created.
    const QStringList components = relative.split(u'/');
    for (const QString& component : components) {
        if (component.isEmpty() || component == u"." || component == u"..") {
            throw std::invalid_argument("not a folder inside the temporary root: " +
                                        relative.toStdString());
        }
    }
    Fd current = openRoot(_path);
    QString shown = _path;
    for (const QString& component : components) {
        shown += u'/' + component;
        current = openPrivateFolder(current.get(), QFile::encodeName(component), shown);
    }
    return shown;
}

bool PrivateTempRoot::isCapturePath(const QString& path) {
    QString root;
    try {
        root = QDir::cleanPath(QDir(appCacheRoot()).filePath(QStringLiteral("tmp")));
    } catch (const std::exception&) {
        // Without a cache root no path counts as a capture, so a PickedPicture leaves its file in
        // place.
        return false;
    }
    // Cleaning resolves ".." first, so "compose/../paste/x" under the root does not match. The
    // slash after the folder name keeps a sibling such as "composed" out.
    const QString cleaned = QDir::cleanPath(path);
    return cleaned.startsWith(root + u'/' + kCompose + u'/') ||
           cleaned.startsWith(root + u'/' + kCamera + u'/');
}

std::unique_ptr<QFile> PrivateTempRoot::createExclusive(const QString& path, QString* error) {
    auto file = std::make_unique<QFile>(path);
    // O_CREAT | O_EXCL: fails on any existing name, a dangling link included.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly,
                    QFile::ReadOwner | QFile::WriteOwner)) {
        if (error) {
            *error = file->errorString();
        }
        return nullptr;
    }
    return file;
}

} // namespace tovik
