#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vexo {

// The one way pictures from other users are decoded, in the application and in the host's
// preview window alike: the signature picks the decoder, declared sizes are checked before any
// pixel is allocated, and the picture is decoded at the size it is shown.

// The formats pictures from other users may have. Anything else is refused unread.
enum class ImageFormat { jpeg, png, gif, webp };

// The format the bytes begin with, by their signature alone (never by a name or a mime type).
std::optional<ImageFormat> sniffImageFormat(const QByteArray& bytes);

// The largest picture file from another user that is read at all: its download stops there, and
// a larger file is refused unread.
inline constexpr std::int64_t kMaxPictureFileBytes = 64LL * 1024 * 1024;

// How far a decode may go: a picture that declares more is refused before any pixel is
// allocated.
struct ImageDecodeLimits {
    int maxSide = 16'384;
    std::int64_t maxDecodedBytes = 256LL * 1024 * 1024;
};

// What to decode to: the box the picture is shown in, in device pixels; none for its own size.
struct ImageDecodeRequest {
    std::optional<QSize> coverBox;
    ImageDecodeLimits limits;
};

// A picture that is not decoded: an unknown or truncated format, declared sizes beyond the
// limits, or bytes the decoder rejects. The component shows its fallback instead.
class ImageDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The size at which a picture of `intrinsic` size covers `box`: scaled by the larger of the two
// ratios, but never enlarged.
QSize coverSize(QSize intrinsic, QSize box);

// Decodes `bytes` at the requested size. Throws ImageDecodeError. Safe to run on any thread.
QImage decodeImage(const QByteArray& bytes, const ImageDecodeRequest& request = {});

} // namespace vexo
