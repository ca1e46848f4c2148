/*
 * Turns frames of a video into PNG stills, either as decoded or drawn through a transform into an
 * output box with an optional overlay. Both entry points check and copy their arguments first,
 * then start a pool job that opens the file, takes frames, encodes them and replies. The decoding
 * work runs inside a guard, and the reply is sent after it, so a failure there still leads to an
 * answer. A single still reports a failed decode as an error, while a list marks it with a null
 * entry.
 */
#include "native/vexo/video_thumbnailer.h"

#include "native/vexo/frame_composition.h"
#include "native/vexo/media_toolkit/guarded_work.h"
#include "native/vexo/video_frame_source.h"

#include <QBuffer>
#include <QPainter>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {
namespace {

const QString kThumbnailerBadArgs = QStringLiteral("bad_args");
const QString kThumbnailerDecodeFailed = QStringLiteral("decode_failed");
// Used for a list of stills when no width is given; a single still falls back to 0 instead.
constexpr std::int64_t kFilmstripDefaultWidth = 128;

// A list of numbers in any of the codec's list forms; nothing when an element is not a number.
std::optional<std::vector<double>> thumbnailerNumbers(const vexo::Value* value) {
    if (!value) {
        return std::nullopt;
    }
    return std::visit(
        [](const auto& held) -> std::optional<std::vector<double>> {
            using Held = std::decay_t<decltype(held)>;
            // One element that is not a number rejects the whole list. An empty list is accepted
            // and gives an empty vector, which is different from nothing.
            if constexpr (std::is_same_v<Held, vexo::ValueList>) {
                std::vector<double> numbers;
                for (const vexo::Value& element : held) {
                    const auto number = vexo::toDouble(element);
                    if (!number) {
                        return std::nullopt;
                    }
                    numbers.push_back(*number);
                }
                return numbers;
            } else if constexpr (std::is_same_v<Held, vexo::Int32List> ||
                                 std::is_same_v<Held, vexo::Int64List> ||
                                 std::is_same_v<Held, vexo::Float32List> ||
                                 std::is_same_v<Held, vexo::Float64List>) {
                // Typed lists need no check per element. 64-bit integers beyond 2^53 may be
                // rounded in the conversion to double.
                return std::vector<double>(held.begin(), held.end());
            } else {
                return std::nullopt;
            }
        },
        value->storage());
}

// The pointer refers into the arguments, so it must not be kept after they are gone or handed to
// the pool job.
const vexo::Value* thumbnailerArg(const vexo::Value& arguments, const QString& key) {
    const vexo::ValueMap* map = vexo::toMap(arguments);
    return map ? map->find(key) : nullptr;
}

// Milliseconds as a whole number; values whose microseconds overflow are clamped.
std::int64_t thumbnailerMs(double value) {
    constexpr double kLimit = 9.0e15;
    // 9e15 ms is 9e18 µs, just under the 64-bit limit of about 9.22e18. 1999.7 becomes 1999, and
    // -0.5 becomes 0 because truncation goes towards zero.
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

vexo::Value thumbnailValue(const VideoThumbnail& thumbnail) {
    return vexo::Value(vexo::ValueMap{{QStringLiteral("png"), vexo::Value(thumbnail.png)},
                                      {QStringLiteral("width"), vexo::Value(thumbnail.width)},
                                      {QStringLiteral("height"), vexo::Value(thumbnail.height)}});
}

// Reports the size of the frame it was given, so a frame already scaled down is described by its
// scaled size.
std::optional<VideoThumbnail> plainThumbnail(const QImage& frame) {
    auto png = VideoThumbnailer::pngOf(frame);
    if (!png) {
        return std::nullopt;
    }
    return VideoThumbnail{std::move(*png), frame.width(), frame.height()};
}

// Owns copies of the values needed for a composed still, so the pool job can use them after the
// call's arguments are gone.
struct ComposedRequest {
    VideoThumbnailer::Transform transform{};
    std::int64_t outWidth = 0;
    std::int64_t outHeight = 0;
    std::optional<QString> overlayPath;
    std::optional<std::int64_t> maxLongest;
};

// Gives nothing unless there are exactly nine transform numbers and both output sides. That is not
// an error to the caller: thumbnail then makes a plain still instead.
std::optional<ComposedRequest> composedRequest(const vexo::Value& arguments) {
    const auto transform =
        thumbnailerNumbers(thumbnailerArg(arguments, QStringLiteral("transform")));
    const auto outWidth = vexo::intArg(arguments, QStringLiteral("outWidth"));
    const auto outHeight = vexo::intArg(arguments, QStringLiteral("outHeight"));
    if (!transform || transform->size() != 9 || !outWidth || !outHeight) {
        return std::nullopt;
    }
    ComposedRequest request;
    // The destination is a fixed array of nine, so the size check above must stay ahead of this
    // copy.
    std::copy(transform->begin(), transform->end(), request.transform.begin());
    request.outWidth = *outWidth;
    request.outHeight = *outHeight;
    request.overlayPath = vexo::stringArg(arguments, QStringLiteral("overlayPath"));
    request.maxLongest = vexo::intArg(arguments, QStringLiteral("maxLongest"));
    return request;
}

} // namespace

std::optional<QByteArray> VideoThumbnailer::pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return bytes;
}

// Works in two units: the box in which the transform places the picture, and the pixels of the
// canvas, which may be fewer when the longer side is capped.
std::optional<VideoThumbnail> VideoThumbnailer::composeFrame(
    const QImage& frame, const Transform& transform, std::int64_t outWidth, std::int64_t outHeight,
    const std::optional<QString>& overlayPath, std::optional<std::int64_t> maxLongest) {
    if (outWidth <= 0 || outHeight <= 0) {
        return std::nullopt;
    }
    const std::int64_t longest = std::max(outWidth, outHeight);
    // The cap only shrinks. A 4000 × 3000 box with maxLongest 1000 gets scale 0.25 and becomes
    // 1000 × 750; with maxLongest 5000, or one of 0 or less, it keeps its size.
    const double scale = (maxLongest && *maxLongest > 0 && longest > *maxLongest)
                             ? double(*maxLongest) / longest
                             : 1.0;
    // At least one pixel is kept on each side: a 5000 × 1 box capped at 1000 would otherwise round
    // its height of 0.2 down to 0.
    const std::int64_t width = std::max<std::int64_t>(1, std::llround(double(outWidth) * scale));
    const std::int64_t height = std::max<std::int64_t>(1, std::llround(double(outHeight) * scale));
    // The sides are tested first, so the product is computed only for sides within kMaxSide. The
    // pixel limit is an area: 8192 × 8192 equals it and passes that test, 8193 × 8192 does not.
    if (width > VideoFrameSource::kMaxSide || height > VideoFrameSource::kMaxSide ||
        width * height > kMaxOutputPixels) {
        return std::nullopt;
    }
    QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        return std::nullopt;
    }
    // A new QImage has uninitialized pixels, so parts the frame does not cover would show garbage
    // without this fill.
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is encoded, so that drawing is
        // finished by then.
        QPainter painter(&canvas);
        // The factors come from the rounded sides, so the box fills the canvas exactly. A 1000 ×
        // 333 box capped at 500 becomes 500 × 167, scaled by 0.5 across and about 0.5015 down.
        painter.scale(double(width) / double(outWidth), double(height) / double(outHeight));
        frame_composition::drawThroughTransform(painter, frame, transform);
        if (overlayPath) {
            const QImage overlay = frame_composition::readOverlay(*overlayPath);
            // An overlay that cannot be read is left out and the still is made without it.
            if (!overlay.isNull()) {
                frame_composition::drawThroughTransform(painter, overlay, transform);
            }
        }
    }
    auto png = pngOf(canvas);
    if (!png) {
        return std::nullopt;
    }
    return VideoThumbnail{std::move(*png), int(width), int(height)};
}

void VideoThumbnailer::thumbnail(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto path = vexo::stringArg(arguments, QStringLiteral("path"));
    if (!path) {
        result.error(kThumbnailerBadArgs, QStringLiteral("path is required"));
        return;
    }
    const std::int64_t atMs =
        thumbnailerMs(vexo::doubleArg(arguments, QStringLiteral("atMs")).value_or(0));
    const auto composed = composedRequest(arguments);
    // A composed still ignores the "maxWidth" argument; its size is governed by the output box and
    // maxLongest.
    const int maxWidth = composed
                             ? 0
                             : int(std::clamp<std::int64_t>(
                                   vexo::intArg(arguments, QStringLiteral("maxWidth")).value_or(0),
                                   0, VideoFrameSource::kMaxSide));
    // The shared pointer lets the job be copied while the copies still answer through one result.
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    QThreadPool::globalInstance()->start([reply, path = *path, atMs, maxWidth, composed] {
        QString error;
        QImage frame;
        std::optional<VideoThumbnail> rendered;
        runGuarded(
            [&] {
                if (auto source = VideoFrameSource::open(path, &error)) {
                    frame = source->frameAt(atMs, maxWidth, &error);
                }
                if (!frame.isNull()) {
                    rendered = composed ? composeFrame(frame, composed->transform,
                                                       composed->outWidth, composed->outHeight,
                                                       composed->overlayPath, composed->maxLongest)
                                        : plainThumbnail(frame);
                }
            },
            [&](const QString& why) {
                // Clearing the frame makes the check below answer with an error even if decoding
                // had succeeded and a later step was stopped.
                frame = QImage();
                error = why;
            });
        if (frame.isNull()) {
            reply->error(kThumbnailerDecodeFailed,
                         QStringLiteral("could not extract frame: ") + error);
            return;
        }
        // Null here means that the frame was decoded but could not be composed or encoded, for
        // example because the output box was empty or too large.
        reply->success(rendered ? thumbnailValue(*rendered) : vexo::Value());
    });
}

void VideoThumbnailer::thumbnails(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto path = vexo::stringArg(arguments, QStringLiteral("path"));
    const auto timestamps =
        thumbnailerNumbers(thumbnailerArg(arguments, QStringLiteral("timestampsMs")));
    if (!path || !timestamps) {
        result.error(kThumbnailerBadArgs, QStringLiteral("path and timestampsMs required"));
        return;
    }
    const int maxWidth = int(std::clamp<std::int64_t>(
        vexo::intArg(arguments, QStringLiteral("maxWidth")).value_or(kFilmstripDefaultWidth), 0,
        VideoFrameSource::kMaxSide));
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    QThreadPool::globalInstance()->start([reply, path = *path, timestamps = *timestamps, maxWidth] {
        vexo::ValueList frames;
        // Entries that could not be made stay null, whatever stopped them.
        runGuarded(
            [&] {
                // The file is opened once and reused for the whole list. An empty list opens
                // nothing and is answered with an empty list.
                auto source = timestamps.empty() ? nullptr : VideoFrameSource::open(path);
                for (const double timestamp : timestamps) {
                    const QImage frame =
                        source ? source->frameAt(thumbnailerMs(timestamp), maxWidth) : QImage();
                    const auto rendered = frame.isNull() ? std::nullopt : plainThumbnail(frame);
                    frames.push_back(rendered ? thumbnailValue(*rendered) : vexo::Value());
                }
            },
            [](const QString&) {});
        // Keeps one entry per timestamp, in the same order. If the work stops at the third of
        // five, the first two entries stay and three nulls are added.
        frames.resize(timestamps.size());
        reply->success(vexo::Value(std::move(frames)));
    });
}

} // namespace orvane
