/*
 * Decides which actions a message's menu offers and how each one looks. messageMenuFactsOf reduces
 * a message and its dialog to plain flags, messageMenu turns the flags into an ordered list of
 * actions, and messageActionLook supplies icon, label, group and shortcut. The selection functions
 * apply the same rules to several messages at once. Nothing is kept between calls.
 */
#include "app/models/chat_actions/message_menu_matrix.h"

#include "app/l10n/app_localizations.h"

#include <algorithm>

namespace tovik {

// The group numbers never fall along the order in which messageMenu offers its actions, so no
// group is split. Reply, copy, select and delete give 0, 0, 1, 2: dividers come before select and
// before delete.
int messageActionGroup(MessageAction action) {
    switch (action) {
    case MessageAction::reply:
    case MessageAction::copy:
    case MessageAction::copyLink:
    case MessageAction::forward:
        return 0;
    case MessageAction::pin:
    case MessageAction::unpin:
    case MessageAction::edit:
    case MessageAction::select:
        return 1;
    case MessageAction::deleteMessage:
        return 2;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that
    // compilers can warn when a new action is not handled.
    return 0;
}

MatrixColumn matrixColumnOf(const MatrixRole& role) {
    // The checks run from the strongest role down: a staff user who owns the group gets the owner
    // column, not the staff one.
    if (role.ownsGroup) {
        return MatrixColumn::owner;
    }
    if (role.isGroupAdmin) {
        return MatrixColumn::admin;
    }
    return role.isStaffUser ? MatrixColumn::staff : MatrixColumn::customer;
}

bool pinsMessages(MatrixColumn column) {
    return column == MatrixColumn::owner || column == MatrixColumn::admin;
}

MessageMenuFacts messageMenuFactsOf(const Message& message, const MessageMenuContext& context) {
    MessageMenuFacts facts;
    facts.column = context.column;
    facts.isGroup = context.isGroup;
    // A message without a sender counts as not mine.
    facts.isMine = message.sender && message.sender->uid == context.myUid;
    facts.isSent = message.id.has_value();
    // isSent comes first because it guards the dereference of the id. An unset isPinned callback
    // means not pinned.
    facts.isPinned = facts.isSent && context.isPinned && context.isPinned(*message.id);
    facts.pinsFull = context.pinsFull;
    facts.intact = message.content.intact;
    facts.isEnvelope = message.content.envelope.has_value();
    facts.hasText = message.content.canCopy();
    return facts;
}

MessageMenuChoice messageMenu(const MessageMenuFacts& facts) {
    const bool pins = facts.isGroup && facts.isSent && pinsMessages(facts.column);
    MessageMenuChoice choice;
    auto offer = [&choice](bool when, MessageAction action) {
        if (when) {
            choice.actions.push_back(action);
        }
    };
    // The order of these calls is the menu order.
    offer(true, MessageAction::reply);
    offer(facts.hasText, MessageAction::copy);
    offer(facts.isSent, MessageAction::copyLink);
    offer(facts.intact && !facts.isEnvelope, MessageAction::forward);
    // Pin and unpin exclude each other. When the pins are full, an unpinned message offers
    // neither, but a pinned one can still be unpinned.
    offer(pins && facts.isPinned, MessageAction::unpin);
    offer(pins && !facts.isPinned && !facts.pinsFull, MessageAction::pin);
    // Stricter than deleting for everyone below, which does not ask isMine: an owner can delete
    // another member's sent message for everyone but edit only their own.
    offer(facts.isGroup && facts.isMine && facts.isSent && facts.hasText &&
              facts.column == MatrixColumn::owner,
          MessageAction::edit);
    offer(true, MessageAction::select);
    offer(true, MessageAction::deleteMessage);
    choice.deletesForEveryone =
        facts.isGroup && facts.isSent && facts.column == MatrixColumn::owner;
    return choice;
}

MessageActionLook messageActionLook(MessageAction action, const AppLocalizations& l10n) {
    const int group = messageActionGroup(action);
    switch (action) {
    case MessageAction::reply:
        return {DesignIcons::reply, l10n.messageReplyAction(), group, false, std::nullopt};
    case MessageAction::copy:
        return {DesignIcons::copy, l10n.messageCopyAction(), group, false,
                QKeySequence(Qt::CTRL | Qt::Key_C)};
    case MessageAction::copyLink:
        return {DesignIcons::link, l10n.copyMessageLinkAction(), group, false,
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)};
    case MessageAction::forward:
        return {DesignIcons::forward, l10n.messageForwardAction(), group, false, std::nullopt};
    case MessageAction::pin:
        return {DesignIcons::pin, l10n.messagePinAction(), group, false, std::nullopt};
    case MessageAction::unpin:
        // Shares its glyph with pin, so only the label tells the two apart.
        return {DesignIcons::pin, l10n.unpinAction(), group, false, std::nullopt};
    case MessageAction::edit:
        return {DesignIcons::edit, l10n.messageEditAction(), group, false, std::nullopt};
    case MessageAction::select:
        return {DesignIcons::select, l10n.messageSelectAction(), group, false, std::nullopt};
    case MessageAction::deleteMessage:
        return {DesignIcons::trash, l10n.deleteAction(), group, true, std::nullopt};
    }
    return {DesignIcons::reply, QString(), group, false, std::nullopt};
}

std::vector<DeleteChoice> deleteChoices(bool deletesForEveryone) {
    if (deletesForEveryone) {
        return {DeleteChoice::forMe, DeleteChoice::forEveryone};
    }
    return {DeleteChoice::forMe};
}

bool selectionDeletesForEveryone(const std::vector<MessageMenuFacts>& selected) {
    // all_of is true for an empty list, so the empty selection has to be ruled out first.
    return !selected.empty() &&
           std::all_of(selected.begin(), selected.end(), [](const MessageMenuFacts& facts) {
               return messageMenu(facts).deletesForEveryone;
           });
}

bool selectionForwards(const std::vector<MessageMenuFacts>& selected) {
    return std::all_of(selected.begin(), selected.end(), [](const MessageMenuFacts& facts) {
        // The same condition as for the forward action in messageMenu; the two must change
        // together, or a selection could forward what a single menu refuses.
        return facts.intact && !facts.isEnvelope;
    });
}

} // namespace tovik
