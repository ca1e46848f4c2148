#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

class BinaryMessenger;

// Still frames of a local video as PNG bytes, as the compose flow asks the host for them: the
// poster the tools edit on and the trim track's filmstrip.
class VideoStills {
public:
    virtual ~VideoStills() = default;
    // The frame at `atMs`, full size; none when the host could not render it.
    virtual QCoro::Task<std::optional<QByteArray>> poster(QString path, std::int64_t atMs) = 0;
    // One small frame per timestamp, in their order, none where one failed.
    virtual QCoro::Task<std::vector<std::optional<QByteArray>>>
    filmstrip(QString path, std::vector<std::int64_t> timestampsMs) = 0;

    // The host's "videoThumbnail" and "videoThumbnails" of "vexo/file" (XFiles). Without a
    // messenger: the default one.
    static std::shared_ptr<VideoStills> overChannel(BinaryMessenger* messenger = nullptr);
};

} // namespace vexo
