#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace vexo {

class BinaryMessenger;

// A video's pixel size as shown, its length and, when the host could render it, a PNG of its
// first frame at most 320 pixels wide.
struct XVideoProbeResult {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t durationMs = 0;
    std::optional<QByteArray> png;

    friend bool operator==(const XVideoProbeResult&, const XVideoProbeResult&) = default;
};

// An image file's pixel size as shown and the PNG bytes of a bounded thumbnail of it.
struct XImageThumbnail {
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;
    QByteArray png;

    friend bool operator==(const XImageThumbnail&, const XImageThumbnail&) = default;
};

// Measures a local video through the host ("vexo/video_probe"). Nothing for a file without a
// video stream or an incomplete answer; platform errors, a missing host and answers of the wrong
// kind reach the caller. Without a messenger: the default one.
class XVideoProbe {
public:
    static QCoro::Task<std::optional<XVideoProbeResult>>
    probe(QString path, BinaryMessenger* messenger = nullptr);
};

// Measures a local image and renders a thumbnail whose longer side is at most `maxLongest`
// pixels, through the host ("vexo/image_probe"). Failures as for XVideoProbe.
class XImageProbe {
public:
    static QCoro::Task<std::optional<XImageThumbnail>>
    thumbnail(QString path, int maxLongest, BinaryMessenger* messenger = nullptr);
};

} // namespace vexo
