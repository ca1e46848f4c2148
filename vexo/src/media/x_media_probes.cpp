/*
 * Asks the host to measure a video or an image and turns the loosely typed answer into a result
 * struct. Both probes go the same way: build the arguments, await askProbe, check the answer's
 * shape with probeAnswerMap, then read it field by field. A null answer or one lacking a required
 * field ends as nullopt, while a failed call or an answer of another type is thrown to the
 * awaiting caller.
 */
#include "vexo/src/media/x_media_probes.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"

namespace vexo {
namespace {

constexpr int kVideoProbeFrameWidth = 320;
const QString kVideoProbeChannel = QStringLiteral("vexo/video_probe");
const QString kImageProbeChannel = QStringLiteral("vexo/image_probe");
const QString kProbeMethod = QStringLiteral("probe");
const QString kThumbnailMethod = QStringLiteral("thumbnail");
const QString kProbePath = QStringLiteral("path");
const QString kProbePng = QStringLiteral("png");

Value videoProbeArguments(const QString& path) {
    return ValueMap{{kProbePath, Value(path)},
                    {QStringLiteral("atMs"), Value(0)},
                    {QStringLiteral("maxWidth"), Value(kVideoProbeFrameWidth)}};
}

Value imageThumbnailArguments(const QString& path, int maxLongest) {
    return ValueMap{{kProbePath, Value(path)}, {QStringLiteral("maxLongest"), Value(maxLongest)}};
}

// The strings and arguments come by value because the coroutine keeps them in its frame;
// references could dangle once the call is suspended. An exception thrown here surfaces when the
// task is awaited.
QCoro::Task<Value> askProbe(BinaryMessenger* messenger, QString channelName, QString method,
                            Value arguments) {
    // The caller's messenger goes first, then the default one; with neither there is nobody to
    // ask.
    if (!messenger) {
        messenger = defaultMessenger();
    }
    if (!messenger) {
        throw MissingPluginException(channelName, method);
    }
    const MethodChannel channel(*messenger, channelName);
    co_return co_await propagated(channel.invoke(std::move(method), std::move(arguments)));
}

// An answer that is neither null nor a map is not one the probes give.
const ValueMap* probeAnswerMap(const Value& answer, const char* probe) {
    const ValueMap* map = toMap(answer);
    // Null passes through as a null pointer, which the callers report as no result.
    if (!map && !answer.isNull()) {
        throw ChannelFormatError(std::string(probe) + " answered " +
                                 describe(answer).toStdString());
    }
    return map;
}

// A missing key and a value that toInt can't read look the same to the caller: nullopt.
std::optional<std::int64_t> probeNumber(const ValueMap& answer, const char* key) {
    const Value* value = answer.find(QString::fromLatin1(key));
    return value ? toInt(*value) : std::nullopt;
}

} // namespace

QCoro::Task<std::optional<XVideoProbeResult>> XVideoProbe::probe(QString path,
                                                                 BinaryMessenger* messenger) {
    // Kept in a variable of its own, since `map` and `png` below point into it.
    const Value answer =
        co_await askProbe(messenger, kVideoProbeChannel, kProbeMethod, videoProbeArguments(path));
    const ValueMap* map = probeAnswerMap(answer, "the video probe");
    if (!map) {
        co_return std::nullopt;
    }
    const auto width = probeNumber(*map, "width");
    const auto height = probeNumber(*map, "height");
    const auto durationMs = probeNumber(*map, "durationMs");
    // All three numbers are required, but a zero is accepted: the test is for presence, not for
    // size.
    if (!width || !height || !durationMs) {
        co_return std::nullopt;
    }
    const Value* png = map->find(kProbePng);
    // A picture that is absent or not bytes leaves the measurements valid.
    co_return XVideoProbeResult{*width, *height, *durationMs, png ? toBytes(*png) : std::nullopt};
}

QCoro::Task<std::optional<XImageThumbnail>> XImageProbe::thumbnail(QString path, int maxLongest,
                                                                   BinaryMessenger* messenger) {
    const Value answer = co_await askProbe(messenger, kImageProbeChannel, kThumbnailMethod,
                                           imageThumbnailArguments(path, maxLongest));
    const ValueMap* map = probeAnswerMap(answer, "the image probe");
    if (!map) {
        co_return std::nullopt;
    }
    const auto sourceWidth = probeNumber(*map, "sourceWidth");
    const auto sourceHeight = probeNumber(*map, "sourceHeight");
    const Value* png = map->find(kProbePng);
    // Unlike the video's, this picture is required, so missing bytes void the whole answer.
    const auto bytes = png ? toBytes(*png) : std::nullopt;
    // The thumbnail's own size must be there, though only the picture is kept.
    if (!sourceWidth || !sourceHeight || !probeNumber(*map, "width") ||
        !probeNumber(*map, "height") || !bytes) {
        co_return std::nullopt;
    }
    co_return XImageThumbnail{*sourceWidth, *sourceHeight, *bytes};
}

} // namespace vexo
