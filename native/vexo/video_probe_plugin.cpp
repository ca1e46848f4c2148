/*
 * Answers a probe call with a video's size, duration and, when possible, a still picture.
 * Arguments are read and bounded on the calling thread, then a pool job opens the file and sends
 * the reply. The job captures only values and the shared result, not the plugin, so it can finish
 * after the plugin is gone.
 */
#include "native/vexo/video_probe_plugin.h"

#include "native/vexo/media_toolkit/guarded_work.h"
#include "native/vexo/video_frame_source.h"
#include "native/vexo/video_thumbnailer.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

const QString kVideoProbeChannel = QStringLiteral("vexo/video_probe");

} // namespace

void VideoProbePlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kVideoProbeChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

// A file that does not open gives a null value. A frame that cannot be decoded or encoded only
// leaves out "png"; the size and duration are still returned.
vexo::Value VideoProbePlugin::probe(const QString& path, std::int64_t atMs, int maxWidth) {
    const auto source = VideoFrameSource::open(path);
    if (!source) {
        return {};
    }
    const QSize size = source->displaySize();
    vexo::ValueMap answer{{QStringLiteral("width"), vexo::Value(size.width())},
                          {QStringLiteral("height"), vexo::Value(size.height())},
                          {QStringLiteral("durationMs"), vexo::Value(source->durationMs())}};
    const QImage frame = source->frameAt(atMs, maxWidth);
    if (const auto png = frame.isNull() ? std::nullopt : VideoThumbnailer::pngOf(frame)) {
        answer.insert(QStringLiteral("png"), vexo::Value(*png));
    }
    return vexo::Value(std::move(answer));
}

void VideoProbePlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method != QLatin1String("probe")) {
        result.notImplemented();
        return;
    }
    const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
    if (!path) {
        result.error(QStringLiteral("bad_args"), QStringLiteral("path is required"));
        return;
    }
    const double atMs = vexo::doubleArg(call.arguments, QStringLiteral("atMs")).value_or(0);
    // The fraction is dropped and the size bounded before the cast, as a double beyond the 64-bit
    // range has no defined conversion. 1500.9 becomes 1500 and 1e18 becomes 9e15.
    const std::int64_t wholeMs =
        static_cast<std::int64_t>(std::clamp(std::trunc(atMs), -9.0e15, 9.0e15));
    // A missing or negative width becomes 0, and a larger one is cut to kMaxSide before it is
    // narrowed to int.
    const int maxWidth = int(std::clamp<std::int64_t>(
        vexo::intArg(call.arguments, QStringLiteral("maxWidth")).value_or(0), 0,
        VideoFrameSource::kMaxSide));
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    QThreadPool::globalInstance()->start([reply, path = *path, wholeMs, maxWidth] {
        // A file that cannot be probed answers null, whatever stopped it.
        vexo::Value answer;
        // The answer is assigned only when probe returns, so work that is stopped midway leaves it
        // null and the reply is still sent.
        runGuarded([&] { answer = probe(path, wholeMs, maxWidth); }, [](const QString&) {});
        reply->success(std::move(answer));
    });
}

} // namespace orvane
