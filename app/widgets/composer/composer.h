#pragma once

#include "app/l10n/phrase.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/composer/composer_strips.h"
#include "app/widgets/composer/format_menu.h"
#include "app/widgets/menu_action.h"
#include "app/widgets/pressable.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/async/weak.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class Keyboard;
class RichClipboard;

// The message input: an optional edit strip and reply strip above a row of the attachment
// toggle, the rounded text field (with the emoji toggle inside it) and the send button. It owns
// no text: the controller holds it; sending, the emoji panel and the attachment panel belong to
// the caller. It adds the send and format shortcuts, routes copy, cut, paste and undo through
// the controller and replaces the field's context menu with the app's menu.
class Composer final : public QWidget, public vexo::HasWeak {
    Q_OBJECT

public:
    struct Settings {
        Phrase hint = Phrase(&AppLocalizations::typeAMessage);
        std::function<void()> onSubmit;
        std::function<void()> onToggleEmoji;
        bool emojiOpen = false;
        std::function<void()> onToggleMediaPanel;
        bool mediaPanelOpen = false;
        // Whether sending is possible now; without it, whether there is any text.
        std::function<std::optional<bool>()> canSubmit;
        // Tries to paste clipboard media: whether it did.
        std::function<QCoro::Task<std::optional<bool>>()> onPaste;
        // Also run, without waiting, when the paste key is pressed (the chat screen's media
        // paste); the text paste runs as well.
        std::function<void()> onPasteKey;
        // Whether the clipboard holds media; the platform clipboard's answer by default.
        std::function<QCoro::Task<bool>()> clipboardHasMedia;
        bool wide = false;
        // The rich clipboard of the app (copy and paste keep formatting).
        RichClipboard* clipboard = nullptr;
        // The keyboard metrics; without them a focused field counts as typed into.
        Keyboard* keyboard = nullptr;
        // Shows the app's context menu at a global position.
        std::function<void(std::shared_ptr<const MenuLevel>, QPoint)> showMenu;
        // Pushes the link question.
        ComposerPush push;
        // The reply pill of a reply target; a plain one when absent.
        std::function<QWidget*(const MessageReply&, QWidget* parent)> replyView;
    };

    Composer(ComposerTextController& controller, Settings settings, QWidget* parent = nullptr);
    ~Composer() override;

    ComposerTextController& controller() const { return _controller; }
    ComposerField& field() const { return *_field; }
    ComposerGlyphButton& sendButton() const { return *_send; }
    ComposerGlyphButton* attachButton() const { return _attach; }
    ComposerGlyphButton* emojiButton() const { return _emoji; }
    ComposerEditStrip* editStrip() const { return _editStrip; }
    ComposerReplyStrip* replyStrip() const { return _replyStrip; }
    bool clipboardHasMedia() const { return _clipboardHasMedia; }

    void setEmojiOpen(bool open);
    void setMediaPanelOpen(bool open);
    void setWide(bool wide);

    bool canSend() const;
    bool isActive() const;
    bool attachShown() const;
    bool emojiPanelShown() const;

    // The rows of the context menu as it would open now.
    std::shared_ptr<const MenuLevel> contextMenuLevel();
    void openContextMenu(QPoint globalPosition);

    // The field's text actions, as the keys and the menu run them.
    void copySelection(bool cut);
    void pasteText();
    QCoro::Task<void> pasteMediaFirst();
    void undo();
    void onLinkKey();
    // Asks for the address of the given link, or of a new link over the selection.
    void editLink(std::optional<ComposerLink> link);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The height the composer moves to: its strips and its input row. `sizeHint` follows it
    // over the `sheet` motion whenever the strips come or go or the field gains or loses lines.
    double targetHeight() const { return stripsHeight() + rowHeight(); }
    bool isResizing() const { return _heightMotion.isAnimating(); }

    static constexpr double kSendSide = 40;
    static constexpr double kMaxLines = 5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The format, link and clipboard keys, which the composer handles before the field.
    static bool claimsKey(const QKeyEvent& event);
    bool handleKey(QKeyEvent& event);
    void refresh();
    void place();
    double rowMargin() const { return _settings.wide ? 12 : 8; }
    double pillMinHeight() const { return _settings.wide ? 46 : 40; }
    double rowMinHeight() const;
    double pillHeight() const;
    double rowHeight() const;
    // The row's height as the composer's present height gives it (the row grows first).
    double shownRowHeight() const;
    int stripsHeight() const;
    void followTargetHeight();
    QRectF pillRect() const;
    QCoro::Task<void> refreshClipboardMedia();
    QCoro::Task<void> askAndSetLink(TextRange range, QString initial);
    void updateReplyStrip();
    void applyLanguage();

    ComposerTextController& _controller;
    Settings _settings;
    QPointer<ComposerField> _field;
    QPointer<ComposerGlyphButton> _send;
    QPointer<ComposerGlyphButton> _attach;
    QPointer<ComposerGlyphButton> _emoji;
    QPointer<ComposerEditStrip> _editStrip;
    QPointer<ComposerReplyStrip> _replyStrip;
    bool _keyboardUp = false;
    bool _emojiDismissCommitted = false;
    bool _clipboardHasMedia = false;
    bool _hasFocus = false;
    vexo::AnimationController _heightMotion{std::chrono::milliseconds{0}, 0,
                                            vexo::AnimationController::unboundedLower,
                                            vexo::AnimationController::unboundedUpper};
    double _heightTarget = -1;
};

// A new text model for one caption field of the media screens; the caller owns it.
std::unique_ptr<ComposerTextController> captionController();

// The composer as the caption field of the media screens: no emoji or attachment toggle, the
// compact layout, and sending always possible, even with an empty caption (the media are the
// content).
Composer* captionField(ComposerTextController& controller, std::function<void()> onSend,
                       Phrase hint, RichClipboard* clipboard, QWidget* parent = nullptr);

} // namespace tovik
