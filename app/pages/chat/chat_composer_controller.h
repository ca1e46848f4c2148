#pragma once

#include "app/pages/chat/chat_composing.h"
#include "app/widgets/composer/composer.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/anim/drag_gesture.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

namespace tovik {

class ChatEmojiKeyboard;
class ChatViewModel;
class ComposerSuggestionPanel;
class Keyboard;
class MessageSection;

// The chat screen's side of its composer: sends the composer's text with its formats, mentions
// and reply (or the edit in progress) through `ChatSendController`, offers the mention and bot
// command suggestions above the composer (with the arrow keys, Enter, Tab and Escape), and shows
// the emoji panel under the composer in place of the keyboard. The emoji panel and the
// suggestions are the view's children; it places them around the composer's area.
class ChatComposerController final : public QObject, public vexo::HasWeak {
    Q_OBJECT

public:
    struct Hooks {
        std::function<std::unique_ptr<ChatComposing>(const QString& dialogId)> composing;
        std::function<void(const QString& text)> toast;
        Keyboard* keyboard = nullptr;
        // Asks the view to lay itself out again (the bottom area changed).
        std::function<void()> relayout;
        // A new message was just made from the composer, before it goes to the queue.
        std::function<void(const Message& local)> sending;
    };

    ChatComposerController(ChatViewModel& model, ComposerTextController& text, QWidget& view,
                           Hooks hooks);
    ~ChatComposerController() override;

    // Fills the composer's emoji settings, before the composer is made.
    void configure(Composer::Settings& settings);
    // Follows the composer once it exists.
    void attach(Composer& composer);

    // Sends the composer content, or the edit in progress.
    void submit();
    // Makes the composer reply to the message of the section, or edit it.
    void startReply(const MessageSection& section);
    void startEdit(const MessageSection& section);
    void startReply(const Message& message);
    void startEdit(const Message& message);
    void insertEmoji(const QString& glyph);
    void toggleEmojiKeyboard();
    // Puts the composer away: the suggestions close, a draft of only white space empties, and
    // the emoji panel goes down (or else the composer lets go of the keys).
    void dismissKeyboard();

    // How far the composer stands above the bottom of the view (the emoji panel under it).
    int bottomInset() const;
    // The emoji panel's height now (expanded, compact or on its way out), 0 without it.
    int panelHeight() const;
    // Places the suggestions above and the emoji panel under the composer's area.
    void place(const QRect& composerArea);

    ComposerSuggestions& suggestions() const { return *_suggestions; }
    ComposerSuggestionPanel* suggestionPanel() const;
    // The box the suggestions stand in above the composer: its height moves to the panel's
    // over the sheet motion as the suggestions come, change and go.
    QWidget* suggestionBox() const { return _panelBox; }
    double suggestionBoxHeight() const { return _panelHeight.value(); }
    ChatEmojiKeyboard* emojiPanel() const;
    // A vertical drag on the composer that the emoji panel follows, while it is up.
    const vexo::DragGesture& panelDrag() const { return _panelDrag; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchComposer(QWidget& widget);
    // A pointer on the composer while the emoji panel is up: a vertical drag moves the panel
    // (expands or dismisses it) and the control under it lets go of the press.
    bool panelDragPointer(QWidget& target, QMouseEvent& event);
    void placeSuggestions();
    bool handleSuggestionKey(const QKeyEvent& event);
    bool claimsSuggestionKey(const QKeyEvent& event) const;
    void refreshSuggestions();
    void followKeyboard();
    void focusComposer();
    void reportEditFailure();
    QCoro::Task<void> recordRecentEmojis(QString text);

    ChatViewModel& _model;
    ComposerTextController& _text;
    QWidget& _view;
    Hooks _hooks;
    std::unique_ptr<ChatComposing> _composing;
    std::unique_ptr<ComposerSuggestionSource> _noSuggestions;
    std::unique_ptr<ComposerSuggestions> _suggestions;
    std::unique_ptr<ChatSendController> _send;
    QPointer<Composer> _composer;
    // What the filter watches, compared as plain objects: their events may come while they are
    // being torn down.
    QObject* _watchedField = nullptr;
    QObject* _watchedHolder = nullptr;
    QPointer<ComposerSuggestionPanel> _panel;
    QPointer<QWidget> _panelBox;
    vexo::AnimationController _panelHeight{std::chrono::milliseconds{0}, 0.0, 0.0,
                                           vexo::AnimationController::unboundedUpper};
    double _panelTarget = 0;
    QRect _composerArea;
    QPointer<ChatEmojiKeyboard> _emoji;
    vexo::DragGesture _panelDrag;
    QPointer<QWidget> _panelDragTarget;
    bool _releasingPanelDrag = false;
    // What the panel shows, so that an unchanged list keeps its highlight.
    QStringList _shownSuggestions;
    vexo::Dispose _listening;
};

} // namespace tovik
