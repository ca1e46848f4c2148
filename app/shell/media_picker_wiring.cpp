/*
 * Opens the media picker sheet and connects it to the camera screen and the store for video
 * drawings. openMediaPicker turns the request into the picker's services; the camera service later
 * runs captureWithCamera, which hands the capture back as a picked item. It uses the current media
 * host directly, so one must be installed first.
 */
#include "app/shell/media_picker_wiring.h"

#include "app/shell/camera_screen.h"
#include "app/shell/compose_wiring.h"
#include "vexo/src/media/design.h"
#include "vexo/src/media/media_host.h"

namespace tovik {
namespace {

// The camera screen on the picker's own session, flying out of its live cell; its photo or
// video, none when the user went back. A picker of one kind takes only that kind.
QCoro::Task<std::optional<vexo::PickedItem>>
captureWithCamera(vexo::CameraSession& session, vexo::CameraCellSource& cell,
                  std::optional<vexo::XAssetKind> kind) {
    const vexo::CameraFilter filter = !kind ? vexo::CameraFilter::any
                                      : *kind == vexo::XAssetKind::image
                                          ? vexo::CameraFilter::imageOnly
                                          : vexo::CameraFilter::videoOnly;
    auto future = openCameraScreen({}, &session, nullptr, &cell, filter);
    const std::optional<vexo::XMediaPtr> media = co_await future;
    // Two kinds of empty end here: no result at all, and a result holding a null pointer.
    if (!media || !*media) {
        co_return std::nullopt;
    }
    vexo::PickedItem item;
    item.path = (*media)->file();
    // The kind comes from the object's runtime type; whatever is not a VideoMedia counts as an
    // image.
    item.asset.kind = dynamic_cast<const vexo::VideoMedia*>(media->get()) ? vexo::XAssetKind::video
                                                                          : vexo::XAssetKind::image;
    item.isTemporaryCopy = (*media)->isTemporaryCopy();
    co_return item;
}

} // namespace

vexo::ScreenFuture<bool> openMediaPicker(MediaPickRequest request) {
    vexo::MediaPickerModel::Services services;
    services.lifecycle = &vexo::MediaHost::current().lifecycle();
    services.onPicked = std::move(request.onPicked);
    // The filter is copied because the callback outlives `request`. The session and cell stay
    // references and must last until the capture ends.
    services.onCamera = [kind = request.filter](vexo::CameraSession& session,
                                                vexo::CameraCellSource& cell) {
        return captureWithCamera(session, cell, kind);
    };
    services.entries.storeOverlay = pickerOverlayStore(
        request.drawings ? std::move(request.drawings) : std::make_shared<PickerDrawings>());
    return vexo::MediaScreenPush::push(std::make_shared<vexo::MediaPickerPage>(
        vexo::MediaPickerModel::Options{request.maxSelection, request.filter},
        std::move(services)));
}

} // namespace tovik
