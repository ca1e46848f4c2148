#pragma once

#include "tests/app/shell/media_picker_launch_fixture.h"
#include "tests/app/shell/window_drag.h"
#include "vexo/src/navi/sheet.h"

#include <memory>
#include <optional>

namespace tovik::test {

// The picker sheet in the running program, dragged with the mouse on the test's own time once
// the sheet is open (`time` and `mouse` are made then), so that the pointer's speed at a release
// is known and what settles is stepped frame by frame.
class PickerDragFixture : public MediaPickerLaunchFixture {
protected:
    void TearDown() override {
        mouse.reset();
        picker.reset();
        if (time) {
            closeApp(&*time); // the program ends while the test's time still runs
            time.reset();
        }
        MediaPickerLaunchFixture::TearDown();
    }

    // Alice's picker, opened from her chat in a narrow window; the test's time and mouse from
    // then on.
    void openPicker() {
        launchAliceBesideBob({420, 800});
        view = openPickerFromChat();
        ASSERT_NE(view, nullptr);
        sheet = sheetOf(*view);
        ASSERT_NE(sheet, nullptr);
        picker = active<vexo::MediaPickerPage>();
        ASSERT_NE(picker, nullptr);
        time.emplace();
        mouse.emplace(window(), *time);
    }

    // The sheet around the picker's content.
    static vexo::Sheet* sheetOf(QWidget& content) {
        for (QWidget* w = content.parentWidget(); w; w = w->parentWidget()) {
            if (auto* sheet = dynamic_cast<vexo::Sheet*>(w)) {
                return sheet;
            }
        }
        return nullptr;
    }

    vexo::PickerSheetView* view = nullptr;
    vexo::Sheet* sheet = nullptr;
    std::shared_ptr<vexo::MediaPickerPage> picker;
    std::optional<FakeTime> time;
    std::optional<WindowDrag> mouse;
};

} // namespace tovik::test
