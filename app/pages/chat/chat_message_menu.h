#pragma once

#include "app/models/chat_actions/chat_message_actions.h"
#include "app/models/chat_actions/message_menu_matrix.h"
#include "app/models/message.h"
#include "app/pages/chat/chat_message_ops.h"
#include "app/widgets/menu_action.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/emitter.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>
#include <vector>

class QShortcut;

namespace tovik {

class ChatDialog;
class ChatSelectionBar;
class ChatView;
class MessageMenu;
class MessageMenuTarget;
class MessageSection;
class PinnedBanner;
class StreamSection;
class TextLinkButton;
struct ChatContext;

// The chat screen's acting side for its messages: the message menu that a secondary click or a
// long press opens (its entries from the permission matrix for the user's role and the
// message's facts), what each entry does, the selection mode with its bar in the composer's
// place, and the pinned banner above the stream with its menu.
class ChatMessageMenu final : public vexo::HasWeak {
public:
    ChatMessageMenu(ChatView& view, ChatDialog& dialog, const ChatContext& context);
    ~ChatMessageMenu();

    // Whether the application lends what the menu needs.
    bool offered() const { return _ops != nullptr && static_cast<bool>(_hooks.push); }

    // The menu of one message at a global position; nothing while selecting.
    void open(MessageSection& section, QPoint globalPosition);
    // The entries `open` shows for a message.
    MenuLevel levelOf(const Message& message);
    MenuLevel deleteLevel(std::vector<Message> messages, bool forEveryone,
                          std::optional<QString> title = std::nullopt);
    MessageMenuFacts factsOf(const Message& message);

    void replyTo(const Message& message);
    // Whether the menu of `message` offers `action` (the gallery's more sheet asks).
    bool offers(const Message& message, MessageAction action);
    // The menu's delete of one message, asked with the action sheet (the gallery's delete).
    void askDelete(const Message& message);
    void copy(const Message& message);
    void copyLink(std::int64_t messageId);
    void forward(std::vector<Message> messages);
    // Asks first; pins only when confirmed.
    void confirmPin(std::int64_t messageId);
    void unpin(std::int64_t messageId);
    void select(const Message& message);
    void startEdit(const Message& message);

    // The selected messages in display order (selected keys without a section left out).
    std::vector<Message> selected() const;
    bool forwardsSelection() const;
    void deleteSelected(QPoint globalPosition);
    ChatSelectionBar* selectionBar() const;
    TextLinkButton* selectionCancel() const;

    PinnedBanner* pinnedBanner() const;
    std::optional<std::int64_t> shownPin() const { return _shownPinId; }
    void locatePin(std::int64_t messageId);
    // The list of every pin the chat can show; choosing one locates it.
    void openPins();
    void openPinMenu(std::int64_t messageId, QPoint globalPosition);

    // Lays the selection bar over the composer area and the cancel control into the header.
    void place(QRect composerArea, int barHeight);
    MessageMenuTarget& target() { return *_target; }
    // The message menu on display; null when none.
    std::shared_ptr<MessageMenu> shownMenu() const;

private:
    QCoro::Task<void> showMenu(MenuLevel level, QPoint globalPosition,
                               std::optional<QString> heldKey);
    QCoro::Task<void> askPin(std::int64_t messageId);
    std::shared_ptr<StreamSection> sectionFor(const Message& message) const;
    ChatActionsHost actionsHost();
    void refreshSelection();
    void refreshPins();
    void stopFollowingBannerEnvelope();
    void toast(const QString& text) const;

    ChatView& _view;
    ChatDialog& _dialog;
    const ChatContext& _context;
    const ChatMenuHooks& _hooks;
    std::unique_ptr<ChatMessageOps> _ops;
    std::unique_ptr<ChatMessageActions> _actions;
    std::unique_ptr<MessageMenuTarget> _target;
    std::weak_ptr<MessageMenu> _shown;
    QPointer<ChatSelectionBar> _bar;
    QPointer<TextLinkButton> _cancel;
    QPointer<QShortcut> _escape;
    QPointer<PinnedBanner> _banner;
    // Stops following the record of the envelope the banner quotes.
    vexo::Unsubscribe _bannerEnvelope;
    bool _selecting = false;
    std::optional<std::int64_t> _shownPinId;
    QString _shownPinText;
    vexo::Dispose _listening;
};

} // namespace tovik
