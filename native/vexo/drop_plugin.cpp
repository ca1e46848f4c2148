/*
 * Connects the application's drop channels to the watched window and packs dropped folders on
 * worker threads. Listening to the events installs a target on the window, whose reports flow
 * through the sink until the listener cancels. A zip request enters the job table, runs on the
 * global thread pool and comes back to the main thread to be answered. The job table stays on the
 * main thread; the worker shares just an atomic cancel flag with it. The plug-in must already be
 * owned by a shared pointer when it registers, because its handlers and jobs get their references
 * from that.
 */
#include "native/vexo/drop_plugin.h"

#include "native/vexo/data_root.h"
#include "native/vexo/drop_target.h"
#include "native/vexo/file_bookmark.h"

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
#include <utility>

namespace orvane {
namespace {

const QString kDropChannel = QStringLiteral("vexo/drop");
const QString kDropEventChannel = QStringLiteral("vexo/drop/events");

// The source to pack: the bookmarked file when its bookmark still names it, else `path`.
QString zipSource(const QString& path, const std::optional<QByteArray>& bookmark) {
    if (!bookmark) {
        return path;
    }
    const auto resolved = FileBookmark::resolve(*bookmark);
    // An unresolved bookmark gives null here, so a malformed token and a vanished file fall back
    // to the plain path just as a stale one does.
    const auto* file = std::get_if<FileBookmark::Resolved>(&resolved);
    return file && !file->stale ? file->path : path;
}

// Queued even when called on the main thread, so the work runs on a later turn of the event loop
// and never inside the caller.
void onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

DropPlugin::DropPlugin(QString dropsFolder, WindowFinder findWindow)
    : _dropsFolder(std::move(dropsFolder)), _findWindow(std::move(findWindow)) {}

DropPlugin::~DropPlugin() = default;

void DropPlugin::registerWith(PluginRegistrar& registrar) {
    _channel.emplace(registrar.messenger(), kDropChannel);
    // The handlers hold weak references: strong ones would keep the plug-in alive for as long as
    // they stay registered. Once it is gone, a late call does nothing.
    _channel->setMethodCallHandler(
        [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
            if (auto self = weak.lock()) {
                self->handle(call, std::move(result));
            }
        });
    vexo::EventChannel(registrar.messenger(), kDropEventChannel)
        .setStreamHandler(
            {.onListen = [weak = weak_from_this()](const vexo::Value&, vexo::EventSink sink)
                 -> std::optional<vexo::PlatformError> {
                 if (auto self = weak.lock()) {
                     self->_sink = std::move(sink);
                     self->_hasRegions = true;
                     // Each new listener gets the full number of retries, even if an earlier
                     // search for the window used them up.
                     self->_installAttempts = 0;
                     self->installTarget();
                 }
                 return std::nullopt;
             },
             .onCancel = [weak = weak_from_this()](
                             const vexo::Value&) -> std::optional<vexo::PlatformError> {
                 if (auto self = weak.lock()) {
                     // An empty sink also ends a pending window search, since the retry checks it
                     // before looking again. Dropping the target takes its event filter off the
                     // window.
                     self->_sink.reset();
                     self->_target.reset();
                 }
                 return std::nullopt;
             }});
}

// Finds the window and puts a target on it, or queues another look. With the limit of 60, one
// listen leads to at most 61 looks: the first and 60 retries.
void DropPlugin::installTarget() {
    QWindow* window = _findWindow ? _findWindow() : nullptr;
    if (window == nullptr) {
        // The window may not exist yet right after start-up: try again on the next turns.
        if (_installAttempts < kMaxInstallRetries) {
            ++_installAttempts;
            onMainThread([weak = weak_from_this()] {
                if (auto self = weak.lock(); self && self->_sink) {
                    self->installTarget();
                }
            });
        }
        return;
    }
    // The target's window pointer turns null when that window is destroyed, so a new window at the
    // same address still gets a new target.
    if (_target && _target->window() == window) {
        return;
    }
    _target = std::make_unique<DropTarget>(*window, _dropsFolder,
                                           [weak = weak_from_this()](const vexo::Value& event) {
                                               if (auto self = weak.lock()) {
                                                   self->sendEvent(event);
                                               }
                                           });
    // The application may have sent setHasRegions before the window existed; the remembered value
    // is passed on here.
    _target->setHasRegions(_hasRegions);
}

void DropPlugin::sendEvent(const vexo::Value& event) const {
    if (_sink && _sink->isActive()) {
        _sink->success(event);
    }
}

void DropPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("setHasRegions")) {
        _hasRegions = vexo::toBool(call.arguments).value_or(true);
        if (_target) {
            _target->setHasRegions(_hasRegions);
        }
        result.success();
    } else if (call.method == QLatin1String("zipDirectory")) {
        const auto jobId = vexo::stringArg(call.arguments, QStringLiteral("jobId"));
        const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
        if (!jobId || !path) {
            result.error(QStringLiteral("bad_args"),
                         QStringLiteral("zipDirectory requires jobId and path"));
            return;
        }
        if (_zipJobs.contains(*jobId)) {
            // Replacing the job would leave the first one running with nobody to answer or
            // cancel it, and its archive with nobody to delete it.
            result.error(QStringLiteral("bad_args"),
                         QStringLiteral("zipDirectory job %1 is already running").arg(*jobId));
            return;
        }
        startZip(*jobId, *path, vexo::bytesArg(call.arguments, QStringLiteral("bookmark")),
                 std::move(result));
    } else if (call.method == QLatin1String("cancelZip")) {
        // Success means only that the request was taken, also for an unknown or finished id. The
        // job stays in the table, and its id stays refused, until finishZip answers it.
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
    // This flag has two uses: it carries the cancellation to the worker, and its address
    // identifies the job, which the id alone cannot do once it is used again.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    _zipJobs.insert(jobId, ZipJob{cancelled, {}});
    // The closure for the main thread becomes a std::function, which must be copyable, so the
    // result is moved into a shared pointer.
    auto answer = std::make_shared<vexo::MethodResult>(std::move(result));
    // The job holds the plug-in until it has answered; the worker hands its reference on to the
    // main thread, so the plug-in (its channel, its drop target) is never let go on the worker.
    QThreadPool::globalInstance()->start(
        [self = shared_from_this(), jobId, path, bookmark, cancelled, answer]() mutable {
            // Runs on the worker and must keep away from the job table; the outcome travels back
            // by value.
            auto outcome = self->zipOnWorker(jobId, path, bookmark, *cancelled);
            onMainThread([self = std::move(self), jobId, cancelled, outcome = std::move(outcome),
                          answer] { self->finishZip(jobId, *cancelled, outcome, *answer); });
        });
}

void DropPlugin::cancelZips() {
    // Entries are left in place, because finishZip removes each one when its job answers.
    for (const ZipJob& job : std::as_const(_zipJobs)) {
        job.cancelled->store(true);
    }
}

DropPlugin::ZipOutcome DropPlugin::zipOnWorker(const QString& jobId, QString source,
                                               const std::optional<QByteArray>& bookmark,
                                               const std::atomic<bool>& cancelled) {
    // Catches a job cancelled while it waited for a free thread. The filled failure leads
    // finishZip to answer "cancelled".
    if (cancelled.load()) {
        return {QString(), QStringLiteral("cancelled")}; // makes no job folder at all
    }
    source = zipSource(source, bookmark);
    // Progress reports hold the plug-in weakly, so one still in the queue does not prolong its
    // life.
    const std::weak_ptr<DropPlugin> weak = weak_from_this();
    const auto progress = [weak, jobId, job = &cancelled](double fraction) {
        onMainThread([weak, jobId, job, fraction] {
            if (auto self = weak.lock()) {
                self->sendZipProgress(jobId, job, fraction);
            }
        });
    };
    DropZip zipped = zipIntoDrops(_dropsFolder, source, progress, cancelled);
    return {std::move(zipped.archivePath), std::move(zipped.failure)};
}

void DropPlugin::sendZipProgress(const QString& jobId, const std::atomic<bool>* job,
                                 double fraction) {
    // The job pointer is compared and never read, as its flag may be gone by now. The thinner is
    // asked last, so a report from another job does not use up one of this job's steps.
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
    // The address check makes sure a job removes its own entry and not that of another job under
    // the same id.
    if (const auto entry = _zipJobs.find(jobId);
        entry != _zipJobs.end() && entry->cancelled.get() == &cancelled) {
        _zipJobs.erase(entry);
    }
    // The flag is read again after packing, so a cancelZip handled before this point wins even
    // over a finished archive. The caller's closure still holds the flag, which keeps it valid
    // after the entry is erased.
    if (!outcome.failure && cancelled.load()) {
        // Packed in full although cancelled: the archive goes with its folder.
        QDir(QFileInfo(outcome.archivePath).absolutePath()).removeRecursively();
        result.error(QStringLiteral("cancelled"), QStringLiteral("cancelled"));
    } else if (outcome.failure) {
        // After a cancellation, a failure of any kind gets the code "cancelled", while the message
        // keeps the text the packing returned.
        result.error(cancelled.load() ? QStringLiteral("cancelled") : QStringLiteral("zip_failed"),
                     *outcome.failure);
    } else {
        result.success(
            vexo::ValueMap{{QStringLiteral("path"), outcome.archivePath},
                           {QStringLiteral("name"), QFileInfo(outcome.archivePath).fileName()}});
    }
}

} // namespace orvane
