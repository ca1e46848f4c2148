#pragma once

#include "app/core/design/design_icons.h"
#include "app/models/message.h"

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class AppLocalizations;

// What the message menu offers, in menu order.
enum class MessageAction {
    reply,
    copy,
    copyLink,
    forward,
    pin,
    unpin,
    edit,
    select,
    deleteMessage
};

// Menus draw a divider between neighbouring actions of different groups.
int messageActionGroup(MessageAction action);

// The user's role in the message permission matrix.
enum class MatrixColumn { owner, admin, staff, customer };

// The role of the signed-in user in a dialog, first match wins: the group's owner, a group
// admin, a user whose own account is of the admin type, anybody else. A one-to-one dialog is
// therefore staff or customer.
struct MatrixRole {
    bool ownsGroup = false;
    bool isGroupAdmin = false;
    bool isStaffUser = false;
};
MatrixColumn matrixColumnOf(const MatrixRole& role);

// Owners and admins pin and unpin.
bool pinsMessages(MatrixColumn column);

// The facts of one message that decide its menu.
struct MessageMenuFacts {
    MatrixColumn column = MatrixColumn::customer;
    bool isEnvelope = false;
    bool isGroup = false;
    bool isMine = false;
    bool isPinned = false; // only ever true for a sent message
    bool pinsFull = false;
    bool intact = true;
    bool isSent = false;
    bool hasText = false;
};

// The dialog side of the facts: who the user is there and what is pinned.
struct MessageMenuContext {
    MatrixColumn column = MatrixColumn::customer;
    bool isGroup = false;
    std::int64_t myUid = 0;
    std::function<bool(std::int64_t messageId)> isPinned;
    bool pinsFull = false;
};

MessageMenuFacts messageMenuFactsOf(const Message& message, const MessageMenuContext& context);

struct MessageMenuChoice {
    std::vector<MessageAction> actions;
    // Deleting for everyone: only the owner of a group, only for sent messages.
    bool deletesForEveryone = false;

    friend bool operator==(const MessageMenuChoice&, const MessageMenuChoice&) = default;
};

// The permission matrix: which actions one message offers, in menu order.
MessageMenuChoice messageMenu(const MessageMenuFacts& facts);

// How an action shows in the menu. Delete is the only dangerous one and opens the delete
// level; the others run their handler.
struct MessageActionLook {
    IconGlyph glyph;
    QString label;
    int group = 0;
    bool danger = false;
    std::optional<QKeySequence> shortcut;
};
MessageActionLook messageActionLook(MessageAction action, const AppLocalizations& l10n);

// The entries of the delete level, in order.
enum class DeleteChoice { forMe, forEveryone };
std::vector<DeleteChoice> deleteChoices(bool deletesForEveryone);

// Several selected messages are deleted for everyone only when each of them allows it, and
// forwarded only when each of them may be forwarded (true for none).
bool selectionDeletesForEveryone(const std::vector<MessageMenuFacts>& selected);
bool selectionForwards(const std::vector<MessageMenuFacts>& selected);

} // namespace tovik
