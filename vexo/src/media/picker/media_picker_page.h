#pragma once

#include "vexo/src/media/picker/media_picker_model.h"
#include "vexo/src/navi/sheet_screen.h"

#include <memory>

namespace vexo {

// The media picker as a bottom sheet: it rises to 55 % of the window and can be dragged up to
// the full height. Its result is whether the picks were sent.
class MediaPickerPage final : public SheetScreen {
public:
    using Result = bool;

    MediaPickerPage(MediaPickerModel::Options options, MediaPickerModel::Services services);
    ~MediaPickerPage() override;

    MediaPickerModel& model() { return *_model; }

    void onPush() override;
    bool closesOnEscape() const override { return true; }
    // The topmost page or not: covered by another screen, the live cell lets its camera go.
    void onActive() override;
    void onInactive() override;
    // Gone from the stack: the camera is released and every pending step stops.
    void onRemoved() override;

private:
    class WindowWatch;

    QWidget* buildPickerBody(QWidget* parent);
    void updateShown();

    std::unique_ptr<MediaPickerModel> _model;
    bool _active = false;
    // The sheet's window, while it is neither minimised nor hidden.
    bool _windowShown = true;
};

} // namespace vexo
