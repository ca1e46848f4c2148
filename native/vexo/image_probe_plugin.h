#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

// A bounded PNG of an image file, with the image's own size as shown.
struct ImageProbeThumbnail {
    QSize source; // the image's pixel size, turned by its orientation
    QSize size;   // the thumbnail's pixel size
    QByteArray png;
};

// "vexo/image_probe": measures local image files as they are shown (EXIF orientations 5 to 8
// exchange the sides) and makes PNG thumbnails of a capped longest side.
//   "size" {"path"} -> {"width", "height"} or null
//   "thumbnail" {"path", "maxLongest" >= 1} -> {"sourceWidth", "sourceHeight", "width", "height",
//   "png"} or null
// "path" is checked before the method name. Files are untrusted: only raster formats recognised
// by their content are read, sides beyond kMaxSide are refused, decoding stays within Qt's
// allocation limit and happens at the reduced size where the format allows. Argument errors are
// answered at once; reading runs on the process's thread pool, so large pictures never hold up
// the window.
class ImageProbePlugin final : public NativePlugin,
                               public std::enable_shared_from_this<ImageProbePlugin> {
public:
    static constexpr int kMaxSide = 16384;

    void registerWith(PluginRegistrar& registrar) override;

    // The size as shown, read from the header alone; nothing when the file is not a readable image.
    static std::optional<QSize> orientedSize(const QString& path);
    // An upright thumbnail whose longer side is min(maxLongest, the image's longer side).
    static std::optional<ImageProbeThumbnail> thumbnail(const QString& path, int maxLongest);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
};

} // namespace orvane
