#pragma once

#include "app/pages/settings/settings_account.h"
#include "vexo/src/core/emitter.h"

#include <array>
#include <memory>

namespace tovik {

// The appearance screen without its widgets: light or dark, and the message text size as a step
// of the seven sizes. Every choice goes straight to the device's look, which saves it.
class AppearanceViewModel final : public vexo::Emitter {
public:
    static constexpr std::array<int, 7> kMessageTextSizes = {14, 15, 16, 17, 19, 23, 26};
    static constexpr int kDefaultSizeIndex = 2;

    explicit AppearanceViewModel(std::shared_ptr<DeviceLook> look);
    ~AppearanceViewModel() override;

    // The step of `size`; the default size's step for a size not on the scale.
    static int indexOfSize(int size);
    // How much of the row width a preview bubble may take.
    static double previewWidthFactor(int size, bool wide);

    Brightness brightness() const { return _look->brightness(); }
    void setBrightness(Brightness brightness) { _look->setBrightness(brightness); }
    int messageTextSize() const { return _look->messageTextSize(); }
    int sizeIndex() const { return indexOfSize(_look->messageTextSize()); }
    // Out-of-range steps are clamped.
    void selectSizeIndex(int index);

private:
    std::shared_ptr<DeviceLook> _look;
};

} // namespace tovik
