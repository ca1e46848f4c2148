#pragma once

// The media picker as the application opens it: the sheet over the window, its camera cell
// opening the camera screen, and its picks handed to the caller's handler.

#include "app/services/picker_drawings.h"
#include "vexo/src/media/picker/media_picker_page.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovik {

struct MediaPickRequest {
    int maxSelection = 10;
    std::optional<vexo::XAssetKind> filter;
    // Sends (or otherwise takes) the picks; true once they are sent, which closes the picker.
    vexo::PickedMediaHandler onPicked;
    // Where the picker's compose entries record their drawings; the picker makes its own when
    // the caller has no need to tell it of sends.
    std::shared_ptr<PickerDrawings> drawings;
};

// Pushes the picker sheet through the media host; its future says whether anything was sent.
vexo::ScreenFuture<bool> openMediaPicker(MediaPickRequest request);

} // namespace tovik
