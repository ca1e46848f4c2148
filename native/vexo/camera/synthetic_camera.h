#pragma once

#include "native/vexo/camera/camera_backend.h"

#include <QPainterPath>
#include <QSize>

#include <memory>
#include <mutex>

namespace orvane::camera {

// The test camera: "Test camera (front)" and "Test camera (back)", 1280×720 at 30 fps, drawn
// live (colour bars, the frame index as a colour, a card that moves, a mark at the left edge
// that shows any mirroring, and a still figure on a chequered band along the bottom, for the
// camera's background effects) and a 1 kHz tone as its microphone. Switches make it lose its front
// camera, fail to open, report a runtime error, have no microphone or deliver frames of another
// size (an odd one, as some cameras have). Nothing needs a device.
class SyntheticCameraBackend final : public CameraBackend {
public:
    static constexpr QSize kFrameSize{1280, 720};

    struct Switches {
        bool missingFrontCamera = false;
        bool failingOpen = false;
        bool runtimeError = false;
        bool microphone = true;
        // The size of the frames of the cameras opened from then on.
        QSize frameSize = kFrameSize;
    };

    static inline const QString kFrontId = QStringLiteral("test-camera-front");
    static inline const QString kBackId = QStringLiteral("test-camera-back");
    static constexpr int kFramesPerSecond = 30;
    static constexpr int kSampleRate = 48000;
    static constexpr int kToneHz = 1000;

    SyntheticCameraBackend();
    ~SyntheticCameraBackend() override;

    void setSwitches(Switches switches);

    std::vector<CameraDevice> devices() override;
    std::unique_ptr<CameraStream> openCamera(const QString& id, CameraError* error) override;
    std::unique_ptr<MicrophoneStream> openMicrophone() override;
    bool hasMicrophone() override { return switches().microphone; }

    // The picture of frame `index`: the card's place follows the index.
    static QImage drawFrame(int index, QSize size = kFrameSize);
    // Where the figure stands in a picture of `size`: a head over a torso, symmetric about the
    // picture's middle (so a mirrored picture has it in the same place).
    static QPainterPath figure(QSizeF size);
    // The chequered band behind the figure.
    static QRectF figureBackdrop(QSizeF size);
    static constexpr QRgb kTorsoColour = 0xff2870c8;
    static constexpr QRgb kHeadColour = 0xffe6bea0;

    struct DeviceBook;

private:
    Switches switches() const;

    mutable std::mutex _lock;
    Switches _switches;
    std::shared_ptr<DeviceBook> _book;
};

} // namespace orvane::camera
