/*
 * Keeps the bottom margin of a scrolled form clear of the keyboard. A zero-size widget that
 * ignores the mouse subscribes to the keyboard, the view padding and the view insets, and hands
 * each changed inset to a callback. The scroll view makes one as its own child; there the callback
 * rewrites the margins around the content and lays the scroll out again.
 */
#include "app/widgets/keyboard_insets.h"

#include "app/core/platform/device.h"
#include "app/models/keyboard.h"
#include "app/widgets/desktop_scrollbar.h"
#include "vexo/src/anim/scroll_physics.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/ui/lifetime.h"

#include <QVBoxLayout>

#include <cmath>

namespace tovik {

KeyboardInsets::KeyboardInsets(Keyboard& keyboard, Device& device, Apply apply, QWidget* parent)
    : QWidget(parent), _keyboard(keyboard), _apply(std::move(apply)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
    vexo::Dispose& life = vexo::lifetimeOf(*this);
    const auto changed = [this] { refresh(); };
    vexo::disposeBy(vexo::subscribe(keyboard, changed), life);
    vexo::disposeBy(vexo::subscribe(device.viewPadding(), changed), life);
    vexo::disposeBy(vexo::subscribe(device.viewInsets(), changed), life);
    refresh();
}

KeyboardInsets::~KeyboardInsets() {
    // Ends the subscriptions while the members that their callbacks use still exist.
    vexo::lifetimeOf(*this).dispose();
}

void KeyboardInsets::refresh() {
    const double inset = _keyboard.layoutInset();
    // `_inset` starts at -1, so the refresh in the constructor reports even an inset of 0; a
    // repeated value is dropped.
    if (inset == _inset) {
        return;
    }
    _inset = inset;
    if (_apply) {
        _apply(inset);
    }
}

KeyboardScrollView::KeyboardScrollView(Keyboard& keyboard, Device& device, QWidget* child,
                                       QMargins padding, QWidget* parent)
    : QWidget(parent)
    , _padding(padding)
    , _scroll(new vexo::ScrollView(this, nullptr, std::make_shared<vexo::BouncingScrollPhysics>()))
    , _box(new QWidget) {
    auto* layout = new QVBoxLayout(_box);
    layout->setContentsMargins(padding);
    layout->addWidget(child);
    _scroll->setContent(_box);
    new DesktopScrollbar(*_scroll);
    // Comes after the box has its layout, since the constructor of KeyboardInsets already runs
    // this callback.
    new KeyboardInsets(
        keyboard, device,
        [this](double inset) {
            QMargins margins = _padding;
            // Starts from the fixed `_padding`, not the current margins, so insets don't add up. A
            // bottom padding of 16 and an inset of 33.2 give 16 + 34 = 50.
            margins.setBottom(_padding.bottom() + static_cast<int>(std::ceil(inset)));
            _box->layout()->setContentsMargins(margins);
            _scroll->relayout();
        },
        this);
}

QMargins KeyboardScrollView::contentPadding() const {
    return _box->layout()->contentsMargins();
}

void KeyboardScrollView::resizeEvent(QResizeEvent*) {
    _scroll->setGeometry(rect());
}

} // namespace tovik
