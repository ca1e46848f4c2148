/*
 * Packs what one folder walk found into a ZIP archive through libzip. FolderZipper::zip opens the
 * archive, walks the source and registers one entry for each listed item; file content is read
 * later, inside zip_close, which pulls it through the ListedFileSource callbacks. ZipCallbacks
 * lives on the stack of that call and carries progress, cancellation and the first read failure
 * between the callbacks and the answer. zipIntoDrops wraps this in a private job folder of its
 * own, and ZipProgressThinner separately decides which progress fractions are worth passing on.
 */
#include "native/vexo/folder_zipper.h"

#include "native/vexo/data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <zip.h>

namespace orvane {
namespace {

constexpr int kZipProgressSteps = 200;
constexpr zip_uint32_t kZipDeflateLevel = 1;

// What the packing's callbacks share while libzip writes the archive.
struct ZipCallbacks {
    // Both pointers are borrowed from the arguments of FolderZipper::zip, which outlive zip_close.
    const FolderZipper::Progress* progress;
    const std::atomic<bool>* cancelled;
    // Stays below 1.0 until libzip reports completion, so a run without any report still gets its
    // final one.
    double lastReported = -1.0;
    // Why a file could not be read, in words libzip's error code does not have.
    std::optional<QString> readFailure;
};

// The fraction is recorded even when nobody listens; an empty std::function would throw if called,
// hence the test.
void reportZipProgress(zip_t*, double fraction, void* state) {
    auto* callbacks = static_cast<ZipCallbacks*>(state);
    callbacks->lastReported = fraction;
    if (*callbacks->progress) {
        (*callbacks->progress)(fraction);
    }
}

// A nonzero answer makes zip_close stop and fail.
int zipCancelRequested(zip_t*, void* state) {
    return static_cast<ZipCallbacks*>(state)->cancelled->load() ? 1 : 0;
}

// The text hangs on the archive's error state, so it must be copied out before zip_discard frees
// the archive.
QString zipErrorText(zip_t* archive) {
    return QString::fromLocal8Bit(zip_error_strerror(zip_get_error(archive)));
}

// One listed file as libzip reads it while it writes the archive: opened through the listing
// when its turn comes, so that no descriptor is held for the files still waiting.
class ListedFileSource {
public:
    ListedFileSource(FolderListing& listing, std::size_t entry, const QString& topName,
                     ZipCallbacks& run)
        : _listing(listing), _entry(entry), _topName(topName), _run(run) {
        zip_error_init(&_error);
    }
    ~ListedFileSource() { zip_error_fini(&_error); }
    // libzip keeps the address of this one object and ends it through ZIP_SOURCE_FREE, so a copy
    // would have no owner.
    ListedFileSource(const ListedFileSource&) = delete;
    ListedFileSource& operator=(const ListedFileSource&) = delete;

    // libzip takes a plain function pointer; `state` is the object handed to zip_source_function.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<ListedFileSource*>(state)->handle(data, length, command);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            return open();
        case ZIP_SOURCE_READ:
            return read(data, length);
        case ZIP_SOURCE_CLOSE:
            // Giving up the descriptor here, not at ZIP_SOURCE_FREE, keeps finished files from
            // holding one until the archive closes.
            _file = OwnedFd();
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_ERROR:
            // libzip asks for this after another command answered -1, so each failing path must
            // fill `_error` before it returns.
            return zip_error_to_data(&_error, data, length);
        case ZIP_SOURCE_SEEK: {
            // Resolves the requested position against the listed size: at offset 200 of 1000
            // bytes, 50 on from the current position gives 250, while a result below 0 or past
            // 1000 is refused. Only `_offset` moves, since pread takes its position as an
            // argument.
            const zip_int64_t to = zip_source_seek_compute_offset(
                zip_uint64_t(_offset), zip_uint64_t(listed().size), data, length, &_error);
            if (to < 0) {
                return -1;
            }
            _offset = to;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return _offset;
        case ZIP_SOURCE_FREE:
            // The object was made with new in addEntry and belongs to the libzip source; nothing
            // may touch it after this command.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        default:
            zip_error_set(&_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    const ListedEntry& listed() const { return _listing.entries()[_entry]; }

    zip_int64_t open() {
        auto opened = _listing.open(_entry, _topName);
        if (auto* failure = std::get_if<QString>(&opened)) {
            return fail(ZIP_ER_OPEN, std::move(*failure));
        }
        _file = std::get<OwnedFd>(std::move(opened));
        // libzip may open a source more than once, and each opening has to read from the start.
        _offset = 0;
        return 0;
    }

    // Reads no further than the size the walk saw, which the archive's entry declares.
    zip_int64_t read(void* data, zip_uint64_t length) {
        // With 1000 bytes listed, 900 read and 4096 asked for, `left` is 100 and only 100 bytes
        // are read; the next call finds 0 left and answers 0, the end of the data. Bytes appended
        // since the walk are thus not packed.
        const qint64 left = listed().size - _offset;
        if (left <= 0 || length == 0) {
            return 0;
        }
        // The comparison runs in unsigned 64 bits, which is sound because `left` is positive here.
        const auto wanted = static_cast<size_t>(std::min<zip_uint64_t>(length, zip_uint64_t(left)));
        ssize_t got = 0;
        // A signal can interrupt the read before any byte arrives; that is no failure, so it is
        // tried again.
        do {
            got = ::pread(_file.get(), data, wanted, _offset);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return fail(ZIP_ER_READ, QStringLiteral("cannot read %1: %2")
                                         .arg(_listing.pathOf(_entry, _topName),
                                              QString::fromLocal8Bit(std::strerror(errno))));
        }
        // A short read is fine: the offset advances by what came, and libzip asks again.
        _offset += got;
        return got;
    }

    zip_int64_t stat(void* data, zip_uint64_t length) {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&_error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* status = static_cast<zip_stat_t*>(data);
        zip_stat_init(status);
        // Size and time come from the listing, not the descriptor, so this works before the file
        // is opened and agrees with the limit in read().
        status->size = zip_uint64_t(listed().size);
        status->mtime = listed().modified;
        // Describes the bytes this source hands over, which are plain; addEntry sets the
        // compression used in the archive.
        status->comp_method = ZIP_CM_STORE;
        status->encryption_method = ZIP_EM_NONE;
        // libzip heeds only the fields whose bit is set here.
        status->valid =
            ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }

    // libzip knows only its error code: the packing answers with this text instead.
    zip_int64_t fail(int code, QString why) {
        zip_error_set(&_error, code, 0);
        // The first failure is kept, as later ones may only follow from it.
        if (!_run.readFailure) {
            _run.readFailure = std::move(why);
        }
        return -1;
    }

    // Not const, because opening an entry changes the folders the listing keeps open.
    FolderListing& _listing;
    std::size_t _entry;
    const QString& _topName;
    ZipCallbacks& _run;
    OwnedFd _file;
    qint64 _offset = 0;
    zip_error_t _error;
};

// Registers one entry and answers the failure, or nothing. A folder is complete at once; a file
// only gets a source that is read during zip_close.
std::optional<QString> addEntry(zip_t* archive, FolderListing& listing, std::size_t entry,
                                const QString& topName, ZipCallbacks& run) {
    const QString name = listing.pathOf(entry, topName);
    if (listing.entries()[entry].folder) {
        // A trailing slash is how ZIP marks a folder: "Photos/Trip" goes in as "Photos/Trip/".
        return zip_dir_add(archive, (name + u'/').toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0
                   ? std::optional(zipErrorText(archive))
                   : std::nullopt;
    }
    auto* state = new ListedFileSource(listing, entry, topName, run);
    zip_source_t* source = zip_source_function(archive, &ListedFileSource::callback, state);
    if (source == nullptr) {
        // No source exists yet to own `state`, so it is deleted directly.
        delete state;
        return zipErrorText(archive);
    }
    const zip_int64_t index =
        zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source); // frees `state` with it
        return zipErrorText(archive);
    }
    // The archive now owns the source, and `state` through it, so a failure below frees neither.
    // The mode 0100644 (a regular file, rw-r--r--) sits in the upper 16 bits of the attributes,
    // where Unix unpackers look; the file's own permissions are not carried over.
    const auto added = static_cast<zip_uint64_t>(index);
    // The user waits for the archive before the send starts: Deflate's fastest level packs
    // ordinary files about ten times faster than the default for a slightly larger archive.
    if (zip_set_file_compression(archive, added, ZIP_CM_DEFLATE, kZipDeflateLevel) != 0 ||
        zip_file_set_external_attributes(archive, added, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
        return zipErrorText(archive);
    }
    return std::nullopt;
}

std::optional<QString> addEntries(zip_t* archive, FolderListing& listing, const QString& topName,
                                  ZipCallbacks& run) {
    for (std::size_t entry = 0; entry < listing.entries().size(); ++entry) {
        // libzip's cancel callback works only within zip_close, so this loop has to look for
        // itself.
        if (run.cancelled->load()) {
            return QStringLiteral("cancelled");
        }
        if (auto failure = addEntry(archive, listing, entry, topName, run)) {
            return failure;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> FolderZipper::zip(const QString& source, const QString& archivePath,
                                         const Progress& progress,
                                         const std::atomic<bool>& cancelled,
                                         const ListingLimits& limits,
                                         const std::function<void()>& listed) {
    int openError = 0;
    // ZIP_EXCL refuses a path that already exists, and that early return leaves the existing file
    // alone; the removal at the end is reached only after this succeeded.
    zip_t* archive =
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &openError);
    if (archive == nullptr) {
        zip_error_t error;
        // There is no archive to ask for its error, so the text is made from the bare code.
        zip_error_init_with_code(&error, openError);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return text;
    }
    // The listing and the name outlive the archive's sources, which read through them.
    auto walked = FolderListing::walk(source, cancelled, limits);
    const QString topName = QFileInfo(source).fileName();
    ZipCallbacks callbacks{&progress, &cancelled};
    std::optional<QString> failure;
    if (auto* refused = std::get_if<QString>(&walked)) {
        failure = std::move(*refused);
    } else {
        if (listed) {
            listed();
        }
        failure = addEntries(archive, std::get<FolderListing>(walked), topName, callbacks);
    }
    if (!failure) {
        // Asks for reports at steps of 1/800, four times finer than the 1/200 that
        // ZipProgressThinner lets through, so coarse reports do not swallow its steps.
        zip_register_progress_callback_with_state(archive, 1.0 / (4 * kZipProgressSteps),
                                                  reportZipProgress, nullptr, &callbacks);
        zip_register_cancel_callback_with_state(archive, zipCancelRequested, nullptr, &callbacks);
        // Writes the archive and, on success, frees it. After a failure the archive is still open
        // and must be discarded.
        if (zip_close(archive) == 0) {
            // libzip's last report can fall just short of the end.
            if (callbacks.lastReported < 1.0 && progress) {
                progress(1.0);
            }
            return std::nullopt;
        }
        // Cancellation comes first because it also surfaces as a libzip error; then the precise
        // read failure, then libzip's general text.
        failure = cancelled.load() ? QStringLiteral("cancelled")
                                   : callbacks.readFailure.value_or(zipErrorText(archive));
    }
    // Frees the sources while the listing and `callbacks` they refer to still exist.
    zip_discard(archive);
    QFile::remove(archivePath);
    return failure;
}

bool ZipProgressThinner::shouldSend(double fraction) {
    // After 0.500 was sent (step 100), 0.504 is still step 100 and is held back, while 0.506 is
    // step 101 and passes. The initial -1 lies below every real step, so 0.0 passes too.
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
    // A fresh UUID for each job lets two folders named Photos both become "Photos.zip" without
    // colliding.
    const QString jobFolder =
        QDir(dropsFolder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Mode 0700 applies from the moment of creation, and mkdir fails on an existing folder instead
    // of reusing it.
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
    // The path is filled in even after a failure, when its folder has been removed, so callers
    // must check `failure` first.
    return {archive, std::move(failure)};
}

} // namespace orvane
