/*
 * Decodes the channel's calls into export requests, hands them to an engine and sends what the
 * exports report back as events. A start call is decoded, answered, given a fresh run number and
 * passed to the engine with a listener. Reports may come from any thread, so the listener posts
 * them to the main thread, where deliver() checks them against the session table before the sink
 * sees them. That table has no lock, which is why start, cancel and deliver have to share one
 * thread.
 */
#include "native/vexo/video_export/video_exporter_plugin.h"

#include "native/vexo/media_runtime.h"
#include "native/vexo/plugin_channels.h"

#include <variant>

namespace orvane {
namespace {

const QString kExportChannel = QStringLiteral("vexo/video/export");
const QString kExportEventChannel = QStringLiteral("vexo/video/export/events");
const QString kExportBadArgs = QStringLiteral("bad_args");

// A value that is not a map and a map without the key both give null, so the decoders below need
// one check for either.
const vexo::Value* exportArg(const vexo::Value& arguments, const QString& key) {
    const vexo::ValueMap* map = vexo::toMap(arguments);
    return map ? map->find(key) : nullptr;
}

// Any number as a flag: non-zero is true. Anything else is absent.
std::optional<bool> numberAsFlag(const vexo::Value& arguments, const QString& key) {
    const vexo::Value* value = exportArg(arguments, key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto flag = vexo::toBool(*value)) {
        return flag;
    }
    if (const auto number = vexo::toDouble(*value)) {
        return *number != 0;
    }
    return std::nullopt;
}

// Any number as an integer (a double truncated, a flag as 0 or 1).
std::optional<std::int64_t> numberAsInt(const vexo::Value& arguments, const QString& key) {
    const vexo::Value* value = exportArg(arguments, key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto flag = vexo::toBool(*value)) {
        return *flag ? 1 : 0;
    }
    return vexo::toInt(*value);
}

// Exactly nine numbers; a list of another length or with anything but numbers is absent.
std::optional<VideoExportRequest::Transform> nineNumbers(const vexo::Value& arguments,
                                                         const QString& key) {
    const vexo::Value* value = exportArg(arguments, key);
    if (!value) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    const bool numeric = std::visit(
        [&numbers](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            // A general list can mix kinds, so each element is converted by itself and the first
            // that is no number ends the visit; what was gathered until then is discarded below.
            if constexpr (std::is_same_v<Held, vexo::ValueList>) {
                for (const vexo::Value& element : held) {
                    const auto number = vexo::toDouble(element);
                    if (!number) {
                        return false;
                    }
                    numbers.push_back(*number);
                }
                return true;
            } else if constexpr (std::is_same_v<Held, vexo::Int32List> ||
                                 std::is_same_v<Held, vexo::Int64List> ||
                                 std::is_same_v<Held, vexo::Float32List> ||
                                 std::is_same_v<Held, vexo::Float64List>) {
                numbers.assign(held.begin(), held.end());
                return true;
            } else {
                return false;
            }
        },
        value->storage());
    // The length test also protects the copy below, which writes as many values as it is given
    // into an array of nine.
    if (!numeric || numbers.size() != 9) {
        return std::nullopt;
    }
    VideoExportRequest::Transform transform{};
    std::copy(numbers.begin(), numbers.end(), transform.begin());
    return transform;
}

} // namespace

VexoVideoExporterPlugin::VexoVideoExporterPlugin(VideoExportEngineFactory engines)
    : _engines(std::move(engines)) {}

// weak_from_this() gives a usable pointer once a shared_ptr owns the plugin, so the plugin has to
// be created that way before it is registered.
void VexoVideoExporterPlugin::registerWith(PluginRegistrar& registrar) {
    registerMethodsAndEvents(registrar, kExportChannel, kExportEventChannel, weak_from_this(),
                             &VexoVideoExporterPlugin::handle,
                             &VexoVideoExporterPlugin::_eventSink);
}

// Three keys decide whether there is a request at all. The rest shape it: a transform of eight
// numbers, for example, comes out absent, which makes reencodes() false, and the export copies the
// kept range instead of failing.
std::optional<VideoExportRequest>
VexoVideoExporterPlugin::decodeRequest(const vexo::Value& arguments) {
    const auto sessionId = numberAsInt(arguments, QStringLiteral("sessionId"));
    const auto path = vexo::stringArg(arguments, QStringLiteral("path"));
    const auto outPath = vexo::stringArg(arguments, QStringLiteral("outPath"));
    if (!sessionId || !path || !outPath) {
        return std::nullopt;
    }
    VideoExportRequest request;
    request.sessionId = *sessionId;
    request.path = *path;
    request.outPath = *outPath;
    request.trimStartMs = numberAsInt(arguments, QStringLiteral("trimStartMs"));
    request.trimEndMs = numberAsInt(arguments, QStringLiteral("trimEndMs"));
    request.removeAudio = numberAsFlag(arguments, QStringLiteral("removeAudio")).value_or(false);
    request.transform = nineNumbers(arguments, QStringLiteral("transform"));
    request.outWidth = numberAsInt(arguments, QStringLiteral("outWidth"));
    request.outHeight = numberAsInt(arguments, QStringLiteral("outHeight"));
    request.videoBitrate = numberAsInt(arguments, QStringLiteral("videoBitrate"));
    request.overlayPath = vexo::stringArg(arguments, QStringLiteral("overlayPath"));
    return request;
}

void VexoVideoExporterPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("start")) {
        start(call.arguments, std::move(result));
    } else if (call.method == QLatin1String("cancel")) {
        cancel(call.arguments, std::move(result));
    } else {
        result.notImplemented();
    }
}

void VexoVideoExporterPlugin::start(const vexo::Value& arguments, vexo::MethodResult result) {
    auto request = decodeRequest(arguments);
    if (!request) {
        result.error(kExportBadArgs, QStringLiteral("sessionId, path, outPath required"));
        return;
    }
    VideoExportEngine* engine = _engines ? _engines() : nullptr;
    if (!engine) {
        // The program's media module is missing: nothing can export.
        result.error(QStringLiteral("unavailable"), QStringLiteral("no video exporter"));
        return;
    }
    // The call is answered before the work begins; from here on a failure can reach the caller
    // just as an "error" event.
    result.success();
    // Starting id 7 twice gives, say, runs 1 and 2 in the same map entry. The entry then holds run
    // 2, so events still coming from run 1 no longer match in deliver().
    const std::uint64_t run = _nextRun++;
    Session& session = _sessions[request->sessionId];
    session.run = run;
    // Registered before the engine starts, so a cancel sent right after the answer stops it.
    session.job = engine->start(*request, listenerFor(*request, run));
}

void VexoVideoExporterPlugin::cancel(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto sessionId = numberAsInt(arguments, QStringLiteral("sessionId"));
    if (!sessionId) {
        result.error(kExportBadArgs, QStringLiteral("sessionId required"));
        return;
    }
    const auto found = _sessions.find(*sessionId);
    // An id that is unknown or whose export has ended is no error. The entry stays in the table
    // until the job's own terminal event removes it, so the caller still hears how the export
    // ended.
    if (found != _sessions.end() && found->second.job) {
        found->second.job->cancel();
    }
    result.success();
}

VideoExportListener VexoVideoExporterPlugin::listenerFor(const VideoExportRequest& request,
                                                         std::uint64_t run) {
    // The callbacks outlive this call and may run on a worker, so they capture copies and a weak
    // pointer, not the request or `this`.
    const std::int64_t sessionId = request.sessionId;
    // Every event leaves the worker for the main thread, where the sink lives.
    const auto post = [weak = weak_from_this(), sessionId, run](const QString& type,
                                                                vexo::ValueMap more) {
        vexo::ValueMap event{{QStringLiteral("sessionId"), vexo::Value(sessionId)},
                             {QStringLiteral("type"), vexo::Value(type)}};
        for (const auto& [key, value] : more) {
            event.insert(key, value);
        }
        // Whatever is not progress ends the session, so a new kind of intermediate event has to be
        // excluded here too.
        const bool terminal = type != QLatin1String("progress");
        postToMain([weak, sessionId, run, event = std::move(event), terminal]() mutable {
            // An event may still be queued when the plugin goes; it is dropped then. Otherwise the
            // lock keeps the plugin alive until deliver() returns.
            if (auto self = weak.lock()) {
                self->deliver(sessionId, run, std::move(event), terminal);
            }
        });
    };
    VideoExportListener listener;
    listener.progress = [post](double value) {
        post(QStringLiteral("progress"), {{QStringLiteral("value"), vexo::Value(value)}});
    };
    listener.done = [post, outPath = request.outPath](const VideoExportDone& done) {
        post(QStringLiteral("done"),
             {{QStringLiteral("path"), vexo::Value(outPath)},
              {QStringLiteral("width"), vexo::Value(done.width)},
              {QStringLiteral("height"), vexo::Value(done.height)},
              {QStringLiteral("durationMs"), vexo::Value(done.durationMs)}});
    };
    listener.failed = [post](const QString& code, const QString& message) {
        post(QStringLiteral("error"), {{QStringLiteral("code"), vexo::Value(code)},
                                       {QStringLiteral("message"), vexo::Value(message)}});
    };
    return listener;
}

void VexoVideoExporterPlugin::deliver(std::int64_t sessionId, std::uint64_t run,
                                      vexo::ValueMap event, bool terminal) {
    const auto found = _sessions.find(sessionId);
    if (found == _sessions.end() || found->second.run != run) {
        return;
    }
    // The entry goes before the event is sent and whether or not anyone listens, so a missing sink
    // cannot keep a finished job in the table.
    if (terminal) {
        _sessions.erase(found);
    }
    // Without an active listener the event is lost, not queued.
    if (_eventSink && _eventSink->isActive()) {
        _eventSink->success(vexo::Value(std::move(event)));
    }
}

} // namespace orvane
