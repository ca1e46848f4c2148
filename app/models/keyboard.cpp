/*
 * Works out how much height the bottom of the screen gives up to the system keyboard or to the
 * emoji panel shown in its place. For the system keyboard it combines the tracker's live height
 * with the device inset, which can lag behind; for the panel it adjusts a compact height by a
 * dismiss or expansion fraction. The last positive keyboard height is remembered so that the panel
 * can open at that size. Heights are computed anew on each read, and listeners are told when the
 * tracker or the panel's state changes.
 */
#include "app/models/keyboard.h"

#include "app/core/platform/device.h"
#include "app/models/emoji/emoji_recents.h"
#include "vexo/src/window/x_keyboard.h"

#include <algorithm>

namespace tovik {

Keyboard::Keyboard(vexo::XKeyboard& tracker, Device& device, std::unique_ptr<EmojiRecents> recents)
    : _tracker(tracker), _device(device), _recents(std::move(recents)) {
    addDispose(vexo::subscribe(_tracker, [this] { onTrackerChanged(); }));
    addDispose(vexo::subscribe(_tracker.nativeFocusCount(), [this] {
        if (refocusTextField) {
            refocusTextField();
        }
    }));
}

Keyboard::~Keyboard() {
    dispose();
}

EmojiRecents& Keyboard::recents() {
    if (!_recents) {
        _recents = std::make_unique<EmojiRecents>();
    }
    return *_recents;
}

double Keyboard::systemHeight() const {
    return _tracker.systemHeight();
}

bool Keyboard::isTracking() const {
    return _tracker.isTracking();
}

double Keyboard::bottomInset() const {
    return _device.imeInset();
}

double Keyboard::liveIme() const {
    return std::max(_tracker.systemHeight(), bottomInset());
}

void Keyboard::ensureInsetsBound() {
    // The inset subscription is made once, on the first height read; until then inset changes
    // don't notify.
    if (std::exchange(_insetsBound, true)) {
        return;
    }
    addDispose(vexo::subscribe(_device.viewInsets(), [this] {
        checkFollowLive();
        notifyListeners();
    }));
}

void Keyboard::checkFollowLive() {
    if (_tracker.isTracking()) {
        _followPluginLive = true;
        return;
    }
    if (_followPluginLive) {
        const double inset = bottomInset();
        // After tracking ends the inset may still report the old size. With a tracked height of 0
        // and an inset of 300, the height stays 0 until the inset falls to 1 or less, and only
        // then may the larger of the two count.
        if (inset <= _tracker.height() + 1 || inset < 1) {
            _followPluginLive = false; // the system inset has caught up
        }
    }
}

void Keyboard::onTrackerChanged() {
    checkFollowLive();
    // A height of zero must not wipe out the one the emoji panel will reuse.
    if (_tracker.systemHeight() > 0) {
        _lastKeyboardHeight = _tracker.systemHeight();
    }
    notifyListeners();
}

double Keyboard::emojiCompactHeight() {
    if (_frozenCompact) {
        return *_frozenCompact;
    }
    const double keyboard = _lastKeyboardHeight > 0 ? _lastKeyboardHeight : kDefaultCompactHeight;
    if (!_emojiSearchActive) {
        return keyboard;
    }
    // While searching, the panel takes the taller of the remembered and the live keyboard plus the
    // extra room, so it follows a keyboard that is still growing.
    return std::max(keyboard, liveIme()) + kSearchExtraHeight;
}

double Keyboard::emojiExpandedHeight() {
    return _device.size().height() - _device.viewPadding().value().top - kHeaderRoom -
           _composerHeight;
}

double Keyboard::emojiExpansionDistance() {
    return std::max(emojiExpandedHeight() - emojiCompactHeight(), 0.0);
}

double Keyboard::height() {
    ensureInsetsBound();
    if (_emojiShown) {
        const double compact = emojiCompactHeight();
        // Dismissal wins over expansion: a compact height of 300 at dismissal 0.25 gives 225,
        // whatever the expansion.
        if (_dismissal > 0) {
            return compact * (1 - _dismissal);
        }
        if (_expansion == 0) {
            return compact;
        }
        return compact + _expansion * emojiExpansionDistance();
    }
    checkFollowLive();
    const double live = _tracker.height();
    return _followPluginLive ? live : std::max(live, bottomInset());
}

double Keyboard::insetHeight() {
    const double current = height();
    // Expansion above the compact height isn't passed on as inset, while a dismissal does lower
    // it.
    return _emojiShown ? std::min(current, emojiCompactHeight()) : current;
}

double Keyboard::layoutInset() {
    return std::max(insetHeight(), _device.viewPadding().value().bottom);
}

void Keyboard::showEmojiKeyboard() {
    recents().load();
    if (onShowEmoji) {
        onShowEmoji();
    }
    if (_tracker.height() > 0) {
        _lastKeyboardHeight = _tracker.height(); // opens exactly as tall as the keyboard
    }
    if (!_emojiShown) {
        _emojiShown = true;
        notifyListeners();
    }
}

void Keyboard::hideEmojiKeyboard() {
    _emojiSearchActive = false;
    _expansion = 0;
    _dismissal = 0;
    _dismissCommitted = false;
    // Clearing the frozen height here keeps the next opening from reusing it.
    _frozenCompact.reset();
    if (_emojiShown) {
        _emojiShown = false;
        notifyListeners();
    }
}

void Keyboard::setEmojiExpansionFraction(double fraction) {
    if (!_emojiShown) {
        return;
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction != _expansion) {
        _expansion = fraction;
        notifyListeners();
    }
}

void Keyboard::setEmojiDismissFraction(double fraction) {
    if (!_emojiShown) {
        return;
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction != _dismissal) {
        _dismissal = fraction;
        notifyListeners();
    }
}

void Keyboard::setEmojiDismissCommitted(bool committed) {
    if (committed != _dismissCommitted) {
        _dismissCommitted = committed;
        notifyListeners();
    }
}

void Keyboard::setEmojiSearchActive(bool active) {
    if (active != _emojiSearchActive) {
        _emojiSearchActive = active;
        notifyListeners();
    }
}

bool Keyboard::freezeEmojiCompact() {
    if (!_emojiShown || _frozenCompact) {
        return false;
    }
    _frozenCompact = emojiCompactHeight();
    return true;
}

void Keyboard::thawEmojiCompact(bool remapFraction) {
    if (!_frozenCompact) {
        return;
    }
    // Read before the frozen value is cleared, since height depends on it. With 400 shown, a new
    // compact height of 300 and a distance of 400, expansion becomes 0.25; with 240 shown,
    // dismissal becomes 0.2. Either way height then gives the same value again.
    const double shown = height();
    _frozenCompact.reset();
    if (remapFraction) {
        const double compact = emojiCompactHeight();
        if (shown >= compact) {
            const double distance = emojiExpansionDistance();
            _expansion = distance == 0 ? 0.0 : std::clamp((shown - compact) / distance, 0.0, 1.0);
            _dismissal = 0;
        } else {
            _expansion = 0;
            _dismissal = compact > 0 ? std::clamp(1 - shown / compact, 0.0, 1.0) : 0.0;
        }
    }
    notifyListeners();
}

void Keyboard::setComposerHeight(double height) {
    if (height == _composerHeight) {
        return;
    }
    _composerHeight = height;
    if (_expansion > 0) {
        notifyListeners(); // only the expanded height depends on it
    }
}

void Keyboard::enableInteractiveDismiss(double offset) {
    // Remembered even while held, so that the release can apply the latest offset.
    _dismissOffset = offset;
    if (!_dismissHeld) {
        _tracker.enableInteractiveDismiss(offset);
    }
}

void Keyboard::disableInteractiveDismiss() {
    _dismissOffset.reset();
    _tracker.disableInteractiveDismiss();
}

void Keyboard::holdInteractiveDismiss() {
    _dismissHeld = true;
    _tracker.disableInteractiveDismiss();
}

void Keyboard::releaseInteractiveDismiss() {
    _dismissHeld = false;
    if (_dismissOffset) {
        _tracker.enableInteractiveDismiss(*_dismissOffset);
    }
}

} // namespace tovik
