/*
 * Translates between the device's look and the slider's steps, and passes the look's change
 * notices on to its own listeners, so a choice reaches the view by way of the look.
 */
#include "app/pages/settings/appearance_view_model.h"

#include <algorithm>

namespace tovik {

AppearanceViewModel::AppearanceViewModel(std::shared_ptr<DeviceLook> look)
    : _look(std::move(look)) {
    addDispose(vexo::subscribe(_look->changes(), [this] { notifyListeners(); }));
}

AppearanceViewModel::~AppearanceViewModel() {
    dispose();
}

int AppearanceViewModel::indexOfSize(int size) {
    const auto found = std::find(kMessageTextSizes.begin(), kMessageTextSizes.end(), size);
    return found == kMessageTextSizes.end()
               ? kDefaultSizeIndex
               : static_cast<int>(std::distance(kMessageTextSizes.begin(), found));
}

// Large text on a narrow screen gets more room: of 280 pixels, size 23 may take 240.8, size 19
// only 218.4.
double AppearanceViewModel::previewWidthFactor(int size, bool wide) {
    return !wide && size >= 23 ? 0.86 : 0.78;
}

// Step 9 becomes step 6, size 26; if that size is already set, nothing is written.
void AppearanceViewModel::selectSizeIndex(int index) {
    const int clamped = std::clamp(index, 0, static_cast<int>(kMessageTextSizes.size()) - 1);
    const int size = kMessageTextSizes[static_cast<std::size_t>(clamped)];
    if (size != _look->messageTextSize()) {
        _look->setMessageTextSize(size);
    }
}

} // namespace tovik
