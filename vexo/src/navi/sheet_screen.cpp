/*
 * Shows a screen stack inside a sheet widget, with the owner's body as the stack's home. A push
 * adds to the nested host's list, whose notification gives the stack widget a new configuration; a
 * nested screen leaves through its detach action, which takes it off that list. The controller,
 * the host and the body are created on first need and then kept.
 */
#include "vexo/src/navi/sheet_screen.h"

#include "vexo/src/core/dispose.h"
#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/sheet.h"
#include "vexo/src/ui/lifetime.h"

namespace vexo {

// The sheet's base content: the owning screen's body.
class SheetScreen::Body final : public Screen {
public:
    explicit Body(SheetScreen& owner) : _owner(weak(&owner)) {}

    QWidget* buildPresenter(QWidget* parent) override {
        return _owner ? _owner->_content.makeBody(parent) : new QWidget(parent);
    }

private:
    Weak<SheetScreen> _owner;
};

// The screens pushed inside the sheet, bottom to top.
class SheetScreen::NestedHost final : public Dispose, public HasWeak {
public:
    ListEmitter<ScreenPtr> screens;

    ScreenResult push(const ScreenPtr& screen) {
        Screen* raw = screen.get();
        // The raw pointer only identifies the entry to remove. A shared one, held by the screen's
        // own action, would keep the screen alive.
        screen->setDetachAction([self = weak(this), raw] {
            if (self) {
                self->screens.removeWhere(
                    [raw](const ScreenPtr& nested) { return nested.get() == raw; });
            }
        });
        screen->removed([raw] { Dispose::object(raw); });
        screens.add(screen);
        return screen->resultState();
    }

    void disposeHost() {
        screens.dispose();
        dispose();
    }
};

SheetScreen::SheetScreen(SheetContent content) : _content(std::move(content)) {}

SheetScreen::~SheetScreen() = default;

SheetController& SheetScreen::sheetController() {
    if (!_controller) {
        _controller = std::make_shared<SheetController>();
    }
    return *_controller;
}

SheetScreen::NestedHost& SheetScreen::nestedHost() {
    if (!_nestedHost) {
        _nestedHost = std::make_unique<NestedHost>();
    }
    return *_nestedHost;
}

const std::vector<ScreenPtr>& SheetScreen::nestedScreens() const {
    // Lets a caller get a reference to an empty list without creating a host just for the
    // question.
    static const std::vector<ScreenPtr> none;
    return _nestedHost ? _nestedHost->screens.elements() : none;
}

ScreenResult SheetScreen::pushNestedScreen(ScreenPtr screen) {
    return nestedHost().push(screen);
}

QWidget* SheetScreen::buildPresenter(QWidget* parent) {
    if (!_body) {
        _body = std::make_shared<Body>(*this);
    }
    NestedHost& host = nestedHost();
    auto configuration = [this, &host] {
        return ScreenStackConfiguration{.home = _body, .stack = host.screens.elements()};
    };
    auto* stack = new ScreenStack(configuration());
    // Called for its effect: `_controller` is passed on directly below and would be null if no
    // list had asked for it yet.
    sheetController();
    auto* sheet = new Sheet(
        stack, _controller,
        {.barrierColor =
             [self = weak(this)] { return self ? self->_content.barrierColor() : QColor(); },
         .backgroundColor =
             [self = weak(this)] { return self ? self->_content.backgroundColor() : QColor(); },
         .onDismiss = popAction()},
        parent);
    // The callback holds `stack` as a raw pointer, so the subscription is tied to that widget's
    // lifetime.
    disposeBy(subscribe(host.screens,
                        [stack, configuration] { stack->setConfiguration(configuration()); }),
              lifetimeOf(*stack));
    return sheet;
}

std::chrono::milliseconds SheetScreen::transitionDuration() const {
    return std::chrono::milliseconds{0};
}

TransitionFrame SheetScreen::buildTransition(const ScreenSlot&) const {
    return {};
}

// With two nested screens, two back actions are used up here, one screen each; the third returns
// false.
bool SheetScreen::handleBack() {
    if (!_nestedHost || _nestedHost->screens.elements().empty()) {
        return false;
    }
    _nestedHost->screens.elements().back()->pop();
    return true;
}

void SheetScreen::onRemoved() {
    Screen::onRemoved();
    if (!_nestedHost) {
        return;
    }
    // Loops over a copy because a pop can lead to the detach action, which erases from the host's
    // list and would invalidate the iterators.
    const std::vector<ScreenPtr> nested = _nestedHost->screens.elements();
    for (const ScreenPtr& screen : nested) {
        screen->pop();
    }
    _nestedHost->disposeHost();
}

} // namespace vexo
