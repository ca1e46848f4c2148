#include "native/vexo/drop_plugin.h"

#include "native/vexo/file_bookmark.h"
#include "native/vexo/unbuilt_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

const QString kDropChannel = QStringLiteral("vexo/drop");

QString dropErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates `path` (mode 0700) when missing; anything but a folder of this user there (a link, a
// file, another user's folder) is refused, so nobody can redirect what is written inside.
std::optional<QString> ensurePrivateDropsFolder(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot create %1: %2").arg(path, dropErrnoText());
    }
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        return QStringLiteral("cannot read %1: %2").arg(path, dropErrnoText());
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return QStringLiteral("%1 is not a private folder").arg(path);
    }
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return QStringLiteral("cannot make %1 private: %2").arg(path, dropErrnoText());
    }
    return std::nullopt;
}

// The source to pack: the bookmarked file when its bookmark still names it, else `path`.
QString zipSource(const QString& path, const std::optional<QByteArray>& bookmark) {
    if (!bookmark) {
        return path;
    }
    const auto resolved = FileBookmark::resolve(*bookmark);
    const auto* file = std::get_if<FileBookmark::Resolved>(&resolved);
    return file && !file->stale ? file->path : path;
}

void onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

DropPlugin::DropPlugin(QString dropsFolder) : _dropsFolder(std::move(dropsFolder)) {}

void DropPlugin::registerWith(PluginRegistrar& registrar) {
    _channel.emplace(registrar.messenger(), kDropChannel);
    _channel->setMethodCallHandler(
        [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
            if (auto self = weak.lock()) {
                self->handle(call, std::move(result));
            }
        });
    // The drag events of the window are not served yet; their channel answers as missing.
    UnbuiltPlugin({QStringLiteral("vexo/drop/events")}).registerWith(registrar);
}

void DropPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("zipDirectory")) {
        const auto jobId = vexo::stringArg(call.arguments, QStringLiteral("jobId"));
        const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
        if (!jobId || !path) {
            result.error(QStringLiteral("bad_args"),
                         QStringLiteral("zipDirectory requires jobId and path"));
            return;
        }
        startZip(*jobId, *path, vexo::bytesArg(call.arguments, QStringLiteral("bookmark")),
                 std::move(result));
    } else if (call.method == QLatin1String("cancelZip")) {
        if (const auto jobId = vexo::toString(call.arguments)) {
            if (const auto job = _zipJobs.find(*jobId); job != _zipJobs.end()) {
                job->cancelled->store(true);
            }
        }
        result.success();
    } else {
        result.notImplemented();
    }
}

void DropPlugin::startZip(const QString& jobId, const QString& path,
                          const std::optional<QByteArray>& bookmark, vexo::MethodResult result) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    _zipJobs.insert(jobId, ZipJob{cancelled, {}});
    auto answer = std::make_shared<vexo::MethodResult>(std::move(result));
    // The worker holds the plug-in until the job has answered.
    QThreadPool::globalInstance()->start(
        [self = shared_from_this(), jobId, path, bookmark, cancelled, answer] {
            auto outcome = self->zipOnWorker(jobId, path, bookmark, *cancelled);
            onMainThread([self, jobId, cancelled, outcome = std::move(outcome), answer] {
                self->finishZip(jobId, *cancelled, outcome, *answer);
            });
        });
}

DropPlugin::ZipOutcome DropPlugin::zipOnWorker(const QString& jobId, QString source,
                                               const std::optional<QByteArray>& bookmark,
                                               const std::atomic<bool>& cancelled) {
    source = zipSource(source, bookmark);
    if (auto refused = ensurePrivateDropsFolder(_dropsFolder)) {
        return {QString(), refused};
    }
    const QString jobFolder =
        QDir(_dropsFolder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (::mkdir(QFile::encodeName(jobFolder).constData(), 0700) != 0) {
        return {QString(), QStringLiteral("cannot create %1: %2").arg(jobFolder, dropErrnoText())};
    }
    const QString archive =
        QDir(jobFolder).filePath(QFileInfo(source).fileName() + QStringLiteral(".zip"));
    const std::weak_ptr<DropPlugin> weak = weak_from_this();
    const auto progress = [weak, jobId, job = &cancelled](double fraction) {
        onMainThread([weak, jobId, job, fraction] {
            if (auto self = weak.lock()) {
                self->sendZipProgress(jobId, job, fraction);
            }
        });
    };
    auto failure = FolderZipper::zip(source, archive, progress, cancelled);
    if (failure) {
        QDir(jobFolder).removeRecursively();
    }
    return {archive, std::move(failure)};
}

void DropPlugin::sendZipProgress(const QString& jobId, const std::atomic<bool>* job,
                                 double fraction) {
    const auto entry = _zipJobs.find(jobId);
    // A report of a job that has answered, or of one an id was reused for, is dropped.
    if (entry == _zipJobs.end() || entry->cancelled.get() != job ||
        !entry->thinner.shouldSend(fraction)) {
        return;
    }
    _channel->invokeMethod(
        QStringLiteral("zipProgress"),
        vexo::ValueMap{{QStringLiteral("jobId"), jobId}, {QStringLiteral("fraction"), fraction}},
        {}, {});
}

void DropPlugin::finishZip(const QString& jobId, const std::atomic<bool>& cancelled,
                           const ZipOutcome& outcome, vexo::MethodResult& result) {
    if (const auto entry = _zipJobs.find(jobId);
        entry != _zipJobs.end() && entry->cancelled.get() == &cancelled) {
        _zipJobs.erase(entry);
    }
    if (!outcome.failure && cancelled.load()) {
        // Packed in full although cancelled: the archive goes with its folder.
        QDir(QFileInfo(outcome.archivePath).absolutePath()).removeRecursively();
        result.error(QStringLiteral("cancelled"), QStringLiteral("cancelled"));
    } else if (outcome.failure) {
        result.error(cancelled.load() ? QStringLiteral("cancelled") : QStringLiteral("zip_failed"),
                     *outcome.failure);
    } else {
        result.success(
            vexo::ValueMap{{QStringLiteral("path"), outcome.archivePath},
                           {QStringLiteral("name"), QFileInfo(outcome.archivePath).fileName()}});
    }
}

} // namespace orvane
