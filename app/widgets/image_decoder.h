#pragma once

// The picture decoder lives in vexo, where the host's preview window reaches it too; the
// application uses its names as its own.
#include "vexo/src/image/image_decoder.h"

namespace tovik {

using vexo::coverSize;
using vexo::decodeImage;
using vexo::ImageDecodeError;
using vexo::ImageDecodeLimits;
using vexo::ImageDecodeRequest;
using vexo::ImageFormat;
using vexo::sniffImageFormat;

} // namespace tovik
