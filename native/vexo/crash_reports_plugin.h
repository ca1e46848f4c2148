#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <QString>

#include <memory>

namespace orvane {

// "vexo/crash": the crash reports that the crash handler of earlier runs left as JSON files in
// one folder. "drainPending" answers every readable report as a map in its file's key order,
// with "id" set to the file's name (without ".json"); a file that is not a JSON object, or is
// too large to be a report, is deleted and left out. "ackCrash" with a report's id deletes it.
class CrashReportsPlugin final : public NativePlugin,
                                 public std::enable_shared_from_this<CrashReportsPlugin> {
public:
    static constexpr qint64 kMaxReportBytes = 256 * 1024;

    explicit CrashReportsPlugin(QString folder);

    void registerWith(PluginRegistrar& registrar) override;

    const QString& folder() const { return _folder; }

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result) const;
    vexo::Value drainPending() const;
    void acknowledge(const QString& id) const;

    QString _folder;
};

} // namespace orvane
