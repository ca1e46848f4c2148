#include "native/vexo/folder_zipper.h"

#include "native/vexo/data_root.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace orvane {
namespace {

constexpr int kZipProgressSteps = 200;
constexpr zip_uint32_t kZipDeflateLevel = 1;

struct ZipCallbacks {
    const FolderZipper::Progress* progress;
    const std::atomic<bool>* cancelled;
    double lastReported = -1.0;
};

void reportZipProgress(zip_t*, double fraction, void* state) {
    auto* callbacks = static_cast<ZipCallbacks*>(state);
    callbacks->lastReported = fraction;
    if (*callbacks->progress) {
        (*callbacks->progress)(fraction);
    }
}

int zipCancelRequested(zip_t*, void* state) {
    return static_cast<ZipCallbacks*>(state)->cancelled->load() ? 1 : 0;
}

QString zipErrorText(zip_t* archive) {
    return QString::fromLocal8Bit(zip_error_strerror(zip_get_error(archive)));
}

// Adds the entries of one archive, remembering the link targets libzip reads only at close.
class ZipEntryWriter {
public:
    explicit ZipEntryWriter(zip_t* archive) : _archive(archive) {}

    std::optional<QString> add(const QFileInfo& item, const QString& entryName) {
        if (item.isSymLink()) {
            return addLink(item, entryName);
        }
        if (item.isDir()) {
            return check(
                zip_dir_add(_archive, (entryName + u'/').toUtf8().constData(), ZIP_FL_ENC_UTF_8));
        }
        if (!item.isFile()) {
            return std::nullopt; // sockets, pipes and devices have no content to send
        }
        zip_source_t* source =
            zip_source_file(_archive, QFile::encodeName(item.filePath()).constData(), 0, -1);
        if (source == nullptr) {
            return zipErrorText(_archive);
        }
        return addSource(source, entryName, ZIP_CM_DEFLATE, 0100644);
    }

private:
    std::optional<QString> addLink(const QFileInfo& item, const QString& entryName) {
        // The stored target is the link's own text, relative or not, never the file it names.
        const QByteArray& target = _linkTargets.emplace_back(readLinkText(item.filePath()));
        zip_source_t* source = zip_source_buffer(_archive, target.constData(),
                                                 static_cast<zip_uint64_t>(target.size()), 0);
        if (source == nullptr) {
            return zipErrorText(_archive);
        }
        return addSource(source, entryName, ZIP_CM_STORE, S_IFLNK | 0777);
    }

    static QByteArray readLinkText(const QString& path) {
        QByteArray buffer(4096, Qt::Uninitialized);
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer.data(),
                                        static_cast<size_t>(buffer.size()));
        return size < 0 ? QByteArray() : buffer.left(size);
    }

    std::optional<QString> addSource(zip_source_t* source, const QString& entryName,
                                     std::int32_t method, std::uint32_t mode) {
        const zip_int64_t index =
            zip_file_add(_archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return zipErrorText(_archive);
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        // The user waits for the archive before the send starts: Deflate's fastest level packs
        // ordinary files about ten times faster than the default for a slightly larger archive.
        if (zip_set_file_compression(_archive, entry, method, kZipDeflateLevel) != 0 ||
            zip_file_set_external_attributes(_archive, entry, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
            return zipErrorText(_archive);
        }
        return std::nullopt;
    }

    std::optional<QString> check(zip_int64_t result) {
        return result < 0 ? std::optional(zipErrorText(_archive)) : std::nullopt;
    }

    zip_t* _archive;
    // Buffers handed to libzip must live until the archive is written.
    std::list<QByteArray> _linkTargets;
};

std::optional<QString> addTree(ZipEntryWriter& writer, const QFileInfo& given) {
    const QString topName = given.fileName();
    // The item itself may be a link (a shortcut to a folder the user picked): what it names is
    // packed under the link's name, since its text is only a path on this machine. Links below
    // the top stay links.
    QFileInfo top = given;
    if (given.isSymLink()) {
        const QString target = given.canonicalFilePath();
        if (target.isEmpty()) {
            return QStringLiteral("no file or folder at %1").arg(given.filePath());
        }
        top = QFileInfo(target);
    }
    if (auto failure = writer.add(top, topName)) {
        return failure;
    }
    if (!top.isDir()) {
        return std::nullopt;
    }
    const QDir root(top.filePath());
    QDirIterator walk(top.filePath(),
                      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo item = walk.fileInfo();
        if (auto failure =
                writer.add(item, topName + u'/' + root.relativeFilePath(item.filePath()))) {
            return failure;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> FolderZipper::zip(const QString& source, const QString& archivePath,
                                         const Progress& progress,
                                         const std::atomic<bool>& cancelled) {
    const QFileInfo top(source);
    if (!top.exists() && !top.isSymLink()) {
        return QStringLiteral("no file or folder at %1").arg(source);
    }
    int openError = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &openError);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return text;
    }
    ZipEntryWriter writer(archive);
    auto failure = addTree(writer, top);
    ZipCallbacks callbacks{&progress, &cancelled};
    if (!failure) {
        zip_register_progress_callback_with_state(archive, 1.0 / (4 * kZipProgressSteps),
                                                  reportZipProgress, nullptr, &callbacks);
        zip_register_cancel_callback_with_state(archive, zipCancelRequested, nullptr, &callbacks);
        if (zip_close(archive) == 0) {
            // libzip's last report can fall just short of the end.
            if (callbacks.lastReported < 1.0 && progress) {
                progress(1.0);
            }
            return std::nullopt;
        }
        failure = cancelled.load() ? QStringLiteral("cancelled") : zipErrorText(archive);
    }
    zip_discard(archive);
    QFile::remove(archivePath);
    return failure;
}

bool ZipProgressThinner::shouldSend(double fraction) {
    if (fraction < 1.0 &&
        std::floor(fraction * kZipProgressSteps) <= std::floor(_lastSent * kZipProgressSteps)) {
        return false;
    }
    _lastSent = fraction;
    return true;
}

DropZip zipIntoDrops(const QString& dropsFolder, const QString& source,
                     const FolderZipper::Progress& progress, const std::atomic<bool>& cancelled) {
    if (auto refused = ensurePrivateFolder(dropsFolder)) {
        return {QString(), refused};
    }
    const QString jobFolder =
        QDir(dropsFolder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (::mkdir(QFile::encodeName(jobFolder).constData(), 0700) != 0) {
        return {QString(), QStringLiteral("cannot create %1: %2")
                               .arg(jobFolder, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    const QString archive =
        QDir(jobFolder).filePath(QFileInfo(source).fileName() + QStringLiteral(".zip"));
    auto failure = FolderZipper::zip(source, archive, progress, cancelled);
    if (failure) {
        QDir(jobFolder).removeRecursively();
    }
    return {archive, std::move(failure)};
}

} // namespace orvane
