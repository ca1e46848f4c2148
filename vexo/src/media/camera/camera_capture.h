#pragma once

// How a photo the camera wrote becomes upright: the turn the capture needs, and whether the
// JPEG is decoded as it is (its EXIF orientation applied by the decoder) or without its EXIF
// block, the turn then given to the encoder.

#include "vexo/src/navi/screen.h"

#include <QByteArray>

namespace vexo {

struct CaptureTransform {
    bool mirror = false;
    // Clockwise degrees: 0, 90, 180 or 270.
    int rotation = 0;
    friend bool operator==(const CaptureTransform&, const CaptureTransform&) = default;
};

CaptureTransform computeCaptureTransform(bool isFrontCamera, DeviceOrientation physical,
                                         int sensorOrientation);

// The EXIF orientation (1 to 8) that stores a picture turned by `transform`; 1 for a pair that
// is none of the eight.
int exifOrientationFor(CaptureTransform transform);

struct CapturePlan {
    // Decode the bytes as they are; otherwise decode them without their APP1 segments.
    bool decodeAsIs = false;
    // The orientation to encode the decoded pixels with, as an EXIF orientation (1 to 8).
    int orientation = 1;
    friend bool operator==(const CapturePlan&, const CapturePlan&) = default;
};

CapturePlan planCameraCapture(const QByteArray& jpeg, bool isFrontCamera,
                              DeviceOrientation physical, int sensorOrientation);

} // namespace vexo
