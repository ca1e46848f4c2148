#pragma once

#include "app/models/emoji/emoji_recents.h"
#include "vexo/src/core/emitter.h"

#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class XKeyboard;
}

namespace tovik {

class Device;

// What occupies the bottom of the window: the system keyboard or the app's own emoji panel,
// which the chat screen shows in its place. It answers how tall the bottom inset is for every
// layout that must stay above it, and holds the emoji panel's geometry while the user drags it:
// a compact height (the keyboard's), an expanded height (almost the whole window), and the
// fractions the panel's gestures drive from compact towards expanded or towards closed.
//
// On the desktop there is no on-screen keyboard: the tracker reads 0 and the emoji panel alone
// moves the bottom. Notifies on every change said to notify below.
class Keyboard : public vexo::Emitter {
public:
    static constexpr double kDefaultCompactHeight = 280;
    static constexpr double kSearchExtraHeight = 160;
    static constexpr double kHeaderRoom = 56;

    // Without `recents`, the recent glyphs are kept in the application's data folder.
    Keyboard(vexo::XKeyboard& tracker, Device& device,
             std::unique_ptr<EmojiRecents> recents = nullptr);
    ~Keyboard() override;

    // Reads.
    double height();
    double insetHeight();
    double layoutInset();
    double emojiCompactHeight();
    double emojiExpandedHeight();
    double emojiExpansionDistance();
    double systemHeight() const;
    bool isTracking() const;

    // The glyphs sent lately (one list per process).
    EmojiRecents& recents();

    bool emojiShown() const { return _emojiShown; }
    bool emojiSearchActive() const { return _emojiSearchActive; }
    bool dismissCommitted() const { return _dismissCommitted; }
    double expansion() const { return _expansion; }
    double dismissal() const { return _dismissal; }
    double lastKeyboardHeight() const { return _lastKeyboardHeight; }
    double composerHeight() const { return _composerHeight; }
    std::optional<double> frozenCompact() const { return _frozenCompact; }

    // Changes, by the emoji panel and the chat screen.
    void showEmojiKeyboard();
    void hideEmojiKeyboard();
    void setEmojiExpansionFraction(double fraction);
    void setEmojiDismissFraction(double fraction);
    void setEmojiDismissCommitted(bool committed);
    void setEmojiSearchActive(bool active);
    bool freezeEmojiCompact();
    void thawEmojiCompact(bool remapFraction = false);
    void setComposerHeight(double height);

    void enableInteractiveDismiss(double offset);
    void disableInteractiveDismiss();
    void holdInteractiveDismiss();
    void releaseInteractiveDismiss();

    // When the native window regains focus, the text field that has the keyboard focus is
    // asked for it again after the next frame; the shell supplies how.
    std::function<void()> refocusTextField;

    // Before showing the panel (loads the recent emojis).
    std::function<void()> onShowEmoji;

private:
    double liveIme() const;
    double bottomInset() const;
    void ensureInsetsBound();
    void checkFollowLive();
    void onTrackerChanged();

    vexo::XKeyboard& _tracker;
    Device& _device;
    std::unique_ptr<EmojiRecents> _recents;
    bool _emojiShown = false;
    bool _emojiSearchActive = false;
    double _lastKeyboardHeight = 0;
    double _expansion = 0;
    double _dismissal = 0;
    bool _dismissCommitted = false;
    double _composerHeight = 0;
    std::optional<double> _frozenCompact;
    bool _insetsBound = false;
    bool _followPluginLive = false;
    std::optional<double> _dismissOffset;
    bool _dismissHeld = false;
};

} // namespace tovik
