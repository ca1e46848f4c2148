/*
 * Provides two camera backends, one that has no devices and one that puts off making the real
 * backend until a method is first called, along with the steady clock and the order in which
 * cameras are offered. The lazy backend forwards each call through one accessor and falls back to
 * the empty backend, so its callers never meet a null one.
 */
#include "native/vexo/camera/camera_backend.h"

#include <algorithm>
#include <mutex>

namespace orvane::camera {
namespace {

class EmptyCameraBackend final : public CameraBackend {
public:
    std::vector<CameraDevice> devices() override { return {}; }
    // Writes the reason without checking the pointer, so `error` must not be null.
    std::unique_ptr<CameraStream> openCamera(const QString& id, CameraError* error) override {
        *error = {-1, QStringLiteral("Camera %1 not found").arg(id)};
        return nullptr;
    }
    std::unique_ptr<MicrophoneStream> openMicrophone() override { return nullptr; }
    bool hasMicrophone() override { return false; }
};

class LazyCameraBackend final : public CameraBackend {
public:
    explicit LazyCameraBackend(CameraBackendFactory make) : _make(std::move(make)) {}

    std::vector<CameraDevice> devices() override { return backend().devices(); }
    std::unique_ptr<CameraStream> openCamera(const QString& id, CameraError* error) override {
        return backend().openCamera(id, error);
    }
    std::unique_ptr<MicrophoneStream> openMicrophone() override {
        return backend().openMicrophone();
    }
    bool hasMicrophone() override { return backend().hasMicrophone(); }

private:
    // call_once lets one thread run the factory while others wait for its result. An empty factory
    // or a null result becomes the empty backend, for good, so the dereference below holds.
    CameraBackend& backend() {
        std::call_once(_made, [this] {
            _backend = _make ? _make() : nullptr;
            if (!_backend) {
                _backend = makeEmptyCameraBackend();
            }
        });
        return *_backend;
    }

    CameraBackendFactory _make;
    std::once_flag _made;
    std::shared_ptr<CameraBackend> _backend;
};

} // namespace

std::shared_ptr<CameraBackend> makeLazyCameraBackend(CameraBackendFactory make) {
    return std::make_shared<LazyCameraBackend>(std::move(make));
}

std::chrono::microseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Sorts by the enum's declaration order, back 0, front 1, unspecified 2. Stability keeps the
// listed order within a group: unspecified A, front B, back C, front D become C, B, D, A.
std::vector<CameraDevice> inOfferOrder(std::vector<CameraDevice> devices) {
    std::ranges::stable_sort(devices, {}, &CameraDevice::position);
    return devices;
}

std::shared_ptr<CameraBackend> makeEmptyCameraBackend() {
    return std::make_shared<EmptyCameraBackend>();
}

} // namespace orvane::camera
