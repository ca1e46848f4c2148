#include "native/vexo/screen_sources_plugin.h"

#include "native/vexo/plugin_channels.h"

namespace orvane {
namespace {

const QString kScreenSourcesChannel = QStringLiteral("vexo/screen_sources");

// The screen part of the capture permissions, as the service asks it.
class ScreenCapturePermissions final : public screens::ScreenPermissions {
public:
    explicit ScreenCapturePermissions(std::shared_ptr<CapturePermissions> permissions)
        : _permissions(std::move(permissions)) {}
    bool isGranted() const override { return _permissions->isGranted(CaptureFacility::Screen); }
    bool request() override { return _permissions->request(CaptureFacility::Screen); }

private:
    std::shared_ptr<CapturePermissions> _permissions;
};

// One request, from its service to its answer. Nothing keeps or cancels it; the service and its
// capture backend go as soon as the answer is made.
QCoro::Task<void> answer(screens::ScreenSourcesRequest request,
                         std::shared_ptr<screens::ScreenCapturing> capture,
                         std::shared_ptr<CapturePermissions> permissions,
                         vexo::MethodResult result) {
    screens::ScreenSourcesReply reply;
    {
        const screens::ScreenSourcesService service(
            std::move(capture), std::make_shared<ScreenCapturePermissions>(std::move(permissions)));
        // Named before it is awaited: g++ 12 destroys temporaries of a co_await expression twice.
        auto replying = service.reply(std::move(request));
        reply = co_await std::move(replying);
    }
    ScreenSourcesPlugin::reply(reply, result);
}

} // namespace

ScreenSourcesPlugin::ScreenSourcesPlugin(ScreenCaptureFactory capture,
                                         std::shared_ptr<CapturePermissions> permissions)
    : _capture(std::move(capture)), _permissions(std::move(permissions)) {}

void ScreenSourcesPlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kScreenSourcesChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

void ScreenSourcesPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    auto decoded = screens::ScreenSourcesWire::decode(call.method, textKeyedMap(call.arguments));
    if (std::holds_alternative<screens::UnknownMethod>(decoded)) {
        result.notImplemented();
        return;
    }
    if (const auto* invalid = std::get_if<screens::ScreenSourcesFailure>(&decoded)) {
        result.error(invalid->code, invalid->message);
        return;
    }
    auto& request = std::get<screens::ScreenSourcesRequest>(decoded);
    // A list needs the screens themselves, and "available" asks whether a backend can be made;
    // the permission questions go to the permissions alone.
    const bool needsBackend = std::holds_alternative<screens::ListRequest>(request) ||
                              std::holds_alternative<screens::AvailableRequest>(request);
    std::shared_ptr<screens::ScreenCapturing> capture;
    if (needsBackend && _capture) {
        capture = _capture();
    }
    answer(std::move(request), std::move(capture), _permissions, std::move(result));
}

void ScreenSourcesPlugin::reply(const screens::ScreenSourcesReply& reply,
                                vexo::MethodResult& result) {
    if (const bool* flag = std::get_if<bool>(&reply)) {
        result.success(*flag);
    } else if (const auto* items =
                   std::get_if<std::vector<screens::ScreenSourceSnapshotItem>>(&reply)) {
        // Thumbnails are already typed bytes (QByteArray) in the encoded maps.
        result.success(screens::ScreenSourcesWire::encode(*items));
    } else {
        const auto& failure = std::get<screens::ScreenSourcesFailure>(reply);
        result.error(failure.code, failure.message);
    }
}

} // namespace orvane
