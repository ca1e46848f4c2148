#pragma once

#include "native/vexo/folder_zipper.h"
#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace orvane {

// "vexo/drop": packs a dropped folder for sending. "zipDirectory" {"jobId", "path",
// "bookmark"?} answers {"path", "name"} of a new archive in a folder of its own under the drops
// folder, once packed on a worker; "cancelZip" (the bare job id) stops a job, which then answers
// "cancelled". While a job packs, "zipProgress" {"jobId", "fraction"} goes to the application,
// thinned to at most 200 reports below completion.
class DropPlugin final : public NativePlugin, public std::enable_shared_from_this<DropPlugin> {
public:
    // `dropsFolder` is created private to this user when missing.
    explicit DropPlugin(QString dropsFolder);

    void registerWith(PluginRegistrar& registrar) override;

    bool isZipping(const QString& jobId) const { return _zipJobs.contains(jobId); }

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
    void startZip(const QString& jobId, const QString& path,
                  const std::optional<QByteArray>& bookmark, vexo::MethodResult result);
    void sendZipProgress(const QString& jobId, const std::atomic<bool>* job, double fraction);
    void finishZip(const QString& jobId, const std::atomic<bool>& cancelled,
                   const ZipOutcome& outcome, vexo::MethodResult& result);
    ZipOutcome zipOnWorker(const QString& jobId, QString source,
                           const std::optional<QByteArray>& bookmark,
                           const std::atomic<bool>& cancelled);

    QString _dropsFolder;
    std::optional<vexo::MethodChannel> _channel;
    // Touched on the main thread only.
    QHash<QString, ZipJob> _zipJobs;
};

} // namespace orvane
