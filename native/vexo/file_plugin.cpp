#include "native/vexo/file_plugin.h"

namespace orvane {
namespace {

const QString kFileChannel = QStringLiteral("vexo/file");

} // namespace

FilePlugin::FilePlugin(ScopedAccess::AccessProbe probe) : _scoped(std::move(probe)) {}

void FilePlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kFileChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

void FilePlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("beginScopedAccess")) {
        auto answer = _scoped.begin(call.arguments);
        if (auto* failure = std::get_if<ScopedAccess::Failure>(&answer)) {
            result.error(failure->code, failure->message);
        } else {
            result.success(std::move(std::get<vexo::ValueMap>(answer)));
        }
    } else if (call.method == QLatin1String("endScopedAccess")) {
        if (const auto failure = _scoped.end(call.arguments)) {
            result.error(failure->code, failure->message);
        } else {
            result.success();
        }
    } else {
        result.notImplemented();
    }
}

} // namespace orvane
