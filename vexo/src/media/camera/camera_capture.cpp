/*
 * Turns the camera's side, the device's orientation and the sensor angle into an EXIF orientation.
 * planCameraCapture() reads the JPEG's tag and raw size, takes the turn from
 * computeCaptureTransform(), and has exifOrientationFor() encode either that whole turn or just
 * what remains after the one already applied.
 */
#include "vexo/src/media/camera/camera_capture.h"

#include "vexo/src/media/exif_orientation.h"

namespace vexo {
namespace {

// In C++ the remainder keeps its sign, so a negative angle needs the second step: -90 + 360 gives
// 270.
int positive(int degrees) {
    return ((degrees % 360) + 360) % 360;
}

int deviceDegrees(DeviceOrientation orientation) {
    switch (orientation) {
    case DeviceOrientation::landscapeLeft:
        return 90;
    case DeviceOrientation::portraitDown:
        return 180;
    case DeviceOrientation::landscapeRight:
        return 270;
    case DeviceOrientation::portraitUp:
        break;
    }
    return 0;
}

} // namespace

CaptureTransform computeCaptureTransform(bool isFrontCamera, DeviceOrientation physical,
                                         int sensorOrientation) {
    const int device = deviceDegrees(physical);
    return {false, isFrontCamera ? positive(sensorOrientation + device)
                                 : positive(sensorOrientation - device)};
}

int exifOrientationFor(CaptureTransform transform) {
    // normal, rotate90, rotate180, rotate270; mirrored: flipH, transverse, flipV, transpose.
    static const int plain[] = {1, 6, 3, 8};
    static const int mirrored[] = {2, 7, 4, 5};
    // This keeps the index below within 0 to 3; other angles give 1.
    if (transform.rotation % 90 != 0 || transform.rotation < 0 || transform.rotation >= 360) {
        return 1;
    }
    const int quarter = transform.rotation / 90;
    return transform.mirror ? mirrored[quarter] : plain[quarter];
}

CapturePlan planCameraCapture(const QByteArray& jpeg, bool isFrontCamera,
                              DeviceOrientation physical, int sensorOrientation) {
    const int exif = readJpegExifOrientation(jpeg);
    const auto raw = readJpegRawDimensions(jpeg);
    const bool sideways = sensorOrientation == 90 || sensorOrientation == 270;
    // With the sensor at 90, a raw picture taller than wide counts as a disagreement.
    const bool disagree = raw && sideways != (raw->width() >= raw->height());
    // The opposite turn of the device's.
    const int device = positive(-deviceDegrees(physical));
    const int applied =
        isFrontCamera ? positive(sensorOrientation + device) : positive(sensorOrientation - device);
    const CaptureTransform transform =
        computeCaptureTransform(isFrontCamera, physical, sensorOrientation);
    // Example: back camera, sensor 90, landscapeLeft. The whole turn is 0 and `applied` is 180, so
    // decoding as is leaves 180, orientation 3.
    if (disagree || (exif == 1 && applied != 0)) {
        return {true,
                exifOrientationFor({transform.mirror, positive(transform.rotation - applied)})};
    }
    return {false, exifOrientationFor(transform)};
}

} // namespace vexo
