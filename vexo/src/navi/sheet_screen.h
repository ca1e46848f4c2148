#pragma once

#include "vexo/src/core/list_emitter.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/sheet_controller.h"

#include <QColor>

#include <functional>
#include <memory>

namespace vexo {

class Sheet;

// What a sheet screen shows: its own content, below the grab handle, and its colours, read at
// each paint so that an open sheet follows a change of look.
struct SheetContent {
    std::function<QWidget*(QWidget* parent)> makeBody;
    std::function<QColor()> barrierColor;
    std::function<QColor()> backgroundColor;
};

// A screen that the router shows as a draggable bottom sheet instead of a full page, with a
// small navigation of its own: screens pushed from inside the sheet (`pushNested`) stack within
// the sheet's content, above its body, and never leave the sheet. A back action first unwinds
// them one at a time.
//
// The router plays no transition for it: the sheet animates its own rise and fall. A dismissal
// by the user (a barrier tap, a downward fling) pops the screen without a result; the screen
// may close itself with the animation by awaiting `sheetController().animateDismiss()` before
// popping with its result.
class SheetScreen : public Screen {
public:
    explicit SheetScreen(SheetContent content);
    ~SheetScreen() override;

    // Shared with the lists inside the body: they scroll with its `physics()` and attach their
    // scroll views to it.
    SheetController& sheetController();

    // Pushes `screen` inside the sheet and returns its result.
    template <typename S> ScreenFuture<ScreenResultOf<S>> pushNested(std::shared_ptr<S> screen) {
        return ScreenFuture<ScreenResultOf<S>>(pushNestedScreen(std::move(screen)));
    }
    const std::vector<ScreenPtr>& nestedScreens() const;

    QWidget* buildPresenter(QWidget* parent) override;
    std::chrono::milliseconds transitionDuration() const override;
    TransitionFrame buildTransition(const ScreenSlot& slot) const override;
    bool handleBack() override;
    void onRemoved() override;

private:
    class Body;
    class NestedHost;

    ScreenResult pushNestedScreen(ScreenPtr screen);
    NestedHost& nestedHost();

    SheetContent _content;
    std::shared_ptr<SheetController> _controller;
    std::unique_ptr<NestedHost> _nestedHost;
    ScreenPtr _body;
};

} // namespace vexo
