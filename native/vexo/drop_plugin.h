#pragma once

#include "native/vexo/drop_target.h"
#include "native/vexo/folder_zipper.h"
#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// "vexo/drop" and "vexo/drop/events": while the application listens to the events, the window
// reports drags of files over it (DropTarget), and "setHasRegions" (a bare bool; anything else
// counts as true) says whether the application shows a drop region at all: without one, drags
// are refused. The same channel packs a dropped folder for sending. "zipDirectory" {"jobId",
// "path", "bookmark"?} answers {"path", "name"} of a new archive in a folder of its own under the
// drops folder, once packed on a worker; "cancelZip" (the bare job id) stops a job, which then
// answers "cancelled". While a job packs, "zipProgress" {"jobId", "fraction"} goes to the
// application, thinned to at most 200 reports below completion. A job id is refused while a job
// under it still runs.
class DropPlugin final : public NativePlugin, public std::enable_shared_from_this<DropPlugin> {
public:
    // `dropsFolder` is created private to this user when missing.
    // The window to watch, or null while it does not exist yet.
    using WindowFinder = std::function<QWindow*()>;
    static constexpr int kMaxInstallRetries = 60;

    DropPlugin(QString dropsFolder, WindowFinder findWindow);
    ~DropPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

    bool isZipping(const QString& jobId) const { return _zipJobs.contains(jobId); }
    // Stops every running job (the window that wanted them is gone); each still answers.
    void cancelZips();
    bool isWatchingWindow() const { return _target != nullptr; }

private:
    struct ZipJob {
        std::shared_ptr<std::atomic<bool>> cancelled;
        ZipProgressThinner thinner;
    };
    struct ZipOutcome {
        QString archivePath;
        std::optional<QString> failure;
    };

    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void installTarget();
    void sendEvent(const vexo::Value& event) const;
    void startZip(const QString& jobId, const QString& path,
                  const std::optional<QByteArray>& bookmark, vexo::MethodResult result);
    void sendZipProgress(const QString& jobId, const std::atomic<bool>* job, double fraction);
    void finishZip(const QString& jobId, const std::atomic<bool>& cancelled,
                   const ZipOutcome& outcome, vexo::MethodResult& result);
    ZipOutcome zipOnWorker(const QString& jobId, QString source,
                           const std::optional<QByteArray>& bookmark,
                           const std::atomic<bool>& cancelled);

    QString _dropsFolder;
    WindowFinder _findWindow;
    std::optional<vexo::EventSink> _sink;
    std::unique_ptr<DropTarget> _target;
    bool _hasRegions = true;
    int _installAttempts = 0;
    std::optional<vexo::MethodChannel> _channel;
    // Touched on the main thread only.
    QHash<QString, ZipJob> _zipJobs;
};

} // namespace orvane
