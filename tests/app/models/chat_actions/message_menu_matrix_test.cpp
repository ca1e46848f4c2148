/*
 * Pins down which actions the message menu offers for each role and message state, and when
 * deleting reaches everyone. menuMessage() and menuContext() build the two inputs,
 * messageMenuFactsOf() reduces them to facts, and messageMenu() turns the facts into an ordered
 * list of actions. The selection rules work on the same facts, one set for each selected message.
 * The remaining tests cover the column chosen for a role and the label, shortcut, glyph and group
 * of an action.
 */
#include "app/l10n/app_localizations.h"
#include "app/models/chat_actions/message_menu_matrix.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using Action = MessageAction;
constexpr std::int64_t kMenuMyUid = 7;
constexpr std::int64_t kMenuPeerUid = 8;

enum class MenuRole { oneToOne, staffOneToOne, member, admin, owner };
enum class MenuState { sent, unsent, failed, corrupt, envelope, photoWithoutCaption };

// Starts from a text message, which each state then alters. Having an id is what makes a message
// sent: the unsent and failed states carry only a client id and so get the same menu, without a
// link, pin or edit.
Message menuMessage(MenuState state, bool mine) {
    Message message;
    message.sender = std::make_shared<Member>(mine ? kMenuMyUid : kMenuPeerUid, "someone");
    message.content.rich = Rich(QStringLiteral("hello"));
    switch (state) {
    case MenuState::sent:
        message.id = 41;
        break;
    case MenuState::unsent:
        message.clientMessageId = QStringLiteral("c-1");
        break;
    case MenuState::failed: // a failed send never got an id
        message.clientMessageId = QStringLiteral("c-2");
        break;
    case MenuState::corrupt:
        message.id = 41;
        // The placeholder is still text, so only intact tells that there is nothing worth copying
        // or forwarding.
        message.content.rich = Rich(kCorruptMessageText);
        message.content.intact = false;
        break;
    case MenuState::envelope:
        message.id = 41;
        // An envelope has no text, so copy is not offered; the envelope itself is what rules out
        // forwarding.
        message.content.rich.reset();
        message.content.envelope = MessageEnvelope{QStringLiteral("G-1"), 41};
        break;
    // Differs from the envelope by what is absent: there is no text to copy or edit, but the
    // message can still be forwarded.
    case MenuState::photoWithoutCaption:
        message.id = 41;
        message.content.rich.reset();
        break;
    }
    return message;
}

// The size of pinned and the full flag are independent, so a test can claim a full pin list
// without filling one.
MessageMenuContext menuContext(MenuRole role, std::set<std::int64_t> pinned = {},
                               bool full = false) {
    MessageMenuContext context;
    context.isGroup = role != MenuRole::oneToOne && role != MenuRole::staffOneToOne;
    // A plain member and a one-to-one chat set none of these flags and share a column; isGroup is
    // what tells them apart.
    context.column = matrixColumnOf({.ownsGroup = role == MenuRole::owner,
                                     .isGroupAdmin = role == MenuRole::admin,
                                     .isStaffUser = role == MenuRole::staffOneToOne});
    context.myUid = kMenuMyUid;
    // Captures the set by value, because the context is used after this function and its parameter
    // are gone.
    context.isPinned = [pinned](std::int64_t id) { return pinned.count(id) > 0; };
    context.pinsFull = full;
    return context;
}

struct MenuCase {
    const char* name;
    MenuRole role;
    MenuState state;
    bool mine;
    // Compared as a whole vector, so the order of the menu entries is checked along with their
    // presence.
    std::vector<Action> actions;
    // Whether deleteMessage removes the message for everyone. It is true only in the owner's rows
    // whose message has an id.
    bool forEveryone;
};

TEST(MessageMenuMatrixTest, OffersTheActionsOfEachRoleAndMessageState) {
    using enum MessageAction;
    const MenuCase cases[] = {
        // One-to-one: no pins, no edit, never for everyone.
        {"1:1 sent own",
         MenuRole::oneToOne,
         MenuState::sent,
         true,
         {reply, copy, copyLink, forward, select, deleteMessage},
         false},
        {"1:1 sent peer",
         MenuRole::oneToOne,
         MenuState::sent,
         false,
         {reply, copy, copyLink, forward, select, deleteMessage},
         false},
        {"1:1 staff sent",
         MenuRole::staffOneToOne,
         MenuState::sent,
         true,
         {reply, copy, copyLink, forward, select, deleteMessage},
         false},
        {"1:1 unsent",
         MenuRole::oneToOne,
         MenuState::unsent,
         true,
         {reply, copy, forward, select, deleteMessage},
         false},
        {"1:1 failed",
         MenuRole::oneToOne,
         MenuState::failed,
         true,
         {reply, copy, forward, select, deleteMessage},
         false},
        {"1:1 corrupt",
         MenuRole::oneToOne,
         MenuState::corrupt,
         false,
         {reply, copyLink, select, deleteMessage},
         false},
        // Group member: like one-to-one.
        {"member sent own",
         MenuRole::member,
         MenuState::sent,
         true,
         {reply, copy, copyLink, forward, select, deleteMessage},
         false},
        {"member envelope",
         MenuRole::member,
         MenuState::envelope,
         false,
         {reply, copyLink, select, deleteMessage},
         false},
        // Admin: pins, but neither edits nor deletes for everyone.
        {"admin sent own",
         MenuRole::admin,
         MenuState::sent,
         true,
         {reply, copy, copyLink, forward, pin, select, deleteMessage},
         false},
        {"admin sent peer",
         MenuRole::admin,
         MenuState::sent,
         false,
         {reply, copy, copyLink, forward, pin, select, deleteMessage},
         false},
        {"admin unsent",
         MenuRole::admin,
         MenuState::unsent,
         true,
         {reply, copy, forward, select, deleteMessage},
         false},
        {"admin envelope",
         MenuRole::admin,
         MenuState::envelope,
         false,
         {reply, copyLink, pin, select, deleteMessage},
         false},
        // Owner: edits own sent text, deletes any sent message for everyone.
        {"owner sent own",
         MenuRole::owner,
         MenuState::sent,
         true,
         {reply, copy, copyLink, forward, pin, edit, select, deleteMessage},
         true},
        {"owner sent peer",
         MenuRole::owner,
         MenuState::sent,
         false,
         {reply, copy, copyLink, forward, pin, select, deleteMessage},
         true},
        {"owner photo without caption",
         MenuRole::owner,
         MenuState::photoWithoutCaption,
         true,
         {reply, copyLink, forward, pin, select, deleteMessage},
         true},
        {"owner unsent",
         MenuRole::owner,
         MenuState::unsent,
         true,
         {reply, copy, forward, select, deleteMessage},
         false},
        {"owner failed",
         MenuRole::owner,
         MenuState::failed,
         true,
         {reply, copy, forward, select, deleteMessage},
         false},
        {"owner corrupt own",
         MenuRole::owner,
         MenuState::corrupt,
         true,
         {reply, copyLink, pin, select, deleteMessage},
         true},
        {"owner envelope own",
         MenuRole::owner,
         MenuState::envelope,
         true,
         {reply, copyLink, pin, select, deleteMessage},
         true},
    };
    for (const MenuCase& c : cases) {
        // Names the row in a failure message, as the checks below are the same for each case.
        SCOPED_TRACE(c.name);
        const MessageMenuChoice choice =
            messageMenu(messageMenuFactsOf(menuMessage(c.state, c.mine), menuContext(c.role)));
        // Compare the owner's two sent rows: edit appears for the own message and not for the
        // peer's, while deleting for everyone holds for both.
        EXPECT_EQ(choice.actions, c.actions);
        EXPECT_EQ(choice.deletesForEveryone, c.forEveryone);
    }
}

// Pin and unpin exclude each other. A full list takes away pin but must leave unpin, since
// otherwise it could never be emptied again; members and one-to-one chats get neither, even for a
// pinned id.
TEST(MessageMenuMatrixTest, PinAndUnpinFollowThePinStore) {
    using enum MessageAction;
    struct Case {
        const char* name;
        MenuRole role;
        bool pinned;
        bool full;
        bool offersPin;
        bool offersUnpin;
    };
    // The pin counts in the names reach the code only as the full flag.
    const Case cases[] = {
        {"owner, 99 pins", MenuRole::owner, false, false, true, false},
        {"owner, 100 pins, unpinned", MenuRole::owner, false, true, false, false},
        {"owner, 100 pins, pinned", MenuRole::owner, true, true, false, true},
        {"admin, 100 pins, unpinned", MenuRole::admin, false, true, false, false},
        {"admin, pinned", MenuRole::admin, true, false, false, true},
        {"member, pinned", MenuRole::member, true, false, false, false},
        {"1:1 with pin ids", MenuRole::oneToOne, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::int64_t> pins =
            c.pinned ? std::set<std::int64_t>{41} : std::set<std::int64_t>{};
        const auto actions = messageMenu(messageMenuFactsOf(menuMessage(MenuState::sent, true),
                                                            menuContext(c.role, pins, c.full)))
                                 .actions;
        const auto has = [&actions](Action a) {
            return std::find(actions.begin(), actions.end(), a) != actions.end();
        };
        EXPECT_EQ(has(pin), c.offersPin);
        EXPECT_EQ(has(unpin), c.offersUnpin);
    }
}

TEST(MessageMenuMatrixTest, AnUnsentMessageIsNeverPinnedEvenWhenItsIdWouldBe) {
    // The set holds 0, the value a missing id would turn into if it were read as a number. The
    // facts must check that there is an id before they ask isPinned.
    MessageMenuContext context = menuContext(MenuRole::owner, {0});
    const auto facts = messageMenuFactsOf(menuMessage(MenuState::unsent, true), context);
    EXPECT_FALSE(facts.isPinned);
}

TEST(MessageMenuMatrixTest, ColumnsTakeTheFirstRoleThatHolds) {
    // With all flags set the owner wins, then the admin, then staff; no flag at all means
    // customer. Because of this order, an owner who is also an admin keeps the right to edit.
    EXPECT_EQ(matrixColumnOf({.ownsGroup = true, .isGroupAdmin = true, .isStaffUser = true}),
              MatrixColumn::owner);
    EXPECT_EQ(matrixColumnOf({.isGroupAdmin = true, .isStaffUser = true}), MatrixColumn::admin);
    EXPECT_EQ(matrixColumnOf({.isStaffUser = true}), MatrixColumn::staff);
    EXPECT_EQ(matrixColumnOf({}), MatrixColumn::customer);
}

TEST(MessageMenuMatrixTest, LooksCarryGroupsShortcutsAndTheDangerOfDelete) {
    AppLocalizationsEn en;
    AppLocalizationsZh zh;
    EXPECT_EQ(messageActionLook(MessageAction::copyLink, en).label, "Copy message link");
    EXPECT_EQ(messageActionLook(MessageAction::copyLink, zh).label,
              QString::fromUtf8("拷贝消息链接"));
    EXPECT_EQ(messageActionLook(MessageAction::copy, en).shortcut,
              QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(messageActionLook(MessageAction::copyLink, en).shortcut,
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Pin and unpin share a glyph, so only the label tells them apart.
    EXPECT_EQ(messageActionLook(MessageAction::unpin, en).glyph.codePoint,
              messageActionLook(MessageAction::pin, en).glyph.codePoint);
    for (Action a : {Action::reply, Action::copy, Action::copyLink, Action::forward, Action::pin,
                     Action::unpin, Action::edit, Action::select, Action::deleteMessage}) {
        // Checked for the whole list, so that marking another action as dangerous fails here as
        // well.
        EXPECT_EQ(messageActionLook(a, en).danger, a == Action::deleteMessage);
    }
    // The numbers rise in menu order: actions on the content come first, then pinning and
    // selecting, and delete stands alone at the end.
    EXPECT_EQ(messageActionGroup(Action::forward), 0);
    EXPECT_EQ(messageActionGroup(Action::pin), 1);
    EXPECT_EQ(messageActionGroup(Action::select), 1);
    EXPECT_EQ(messageActionGroup(Action::deleteMessage), 2);
}

TEST(MessageMenuMatrixTest, ASelectionDeletesForEveryoneOnlyWhenEachMessageDoes) {
    const auto owner = menuContext(MenuRole::owner);
    const auto sent = messageMenuFactsOf(menuMessage(MenuState::sent, false), owner);
    const auto unsent = messageMenuFactsOf(menuMessage(MenuState::unsent, true), owner);
    const auto envelope = messageMenuFactsOf(menuMessage(MenuState::envelope, false), owner);
    // The admin's own message, to show that even authorship does not let an admin delete for
    // everyone.
    const auto adminSent =
        messageMenuFactsOf(menuMessage(MenuState::sent, true), menuContext(MenuRole::admin));

    EXPECT_TRUE(selectionDeletesForEveryone({sent, sent}));
    // One unsent message is enough to withdraw the choice for the whole selection, though the
    // other two would allow it.
    EXPECT_FALSE(selectionDeletesForEveryone({sent, sent, unsent}));
    EXPECT_FALSE(selectionDeletesForEveryone({adminSent, adminSent}));
    // An empty selection answers false, although a plain test that each message allows it would be
    // true for no messages. A change to the loop has to keep this case.
    EXPECT_FALSE(selectionDeletesForEveryone({}));
    // Deleting for oneself is offered in both cases and comes first; the flag only adds the second
    // choice.
    EXPECT_EQ(deleteChoices(true),
              (std::vector<DeleteChoice>{DeleteChoice::forMe, DeleteChoice::forEveryone}));
    EXPECT_EQ(deleteChoices(false), std::vector<DeleteChoice>{DeleteChoice::forMe});

    // Forwarding does not need an id, so an unsent message is no obstacle, whereas a single
    // envelope blocks the whole selection.
    EXPECT_TRUE(selectionForwards({sent, unsent}));
    EXPECT_FALSE(selectionForwards({sent, envelope}));
    // Here the empty selection gives true, the opposite of the delete rule above.
    EXPECT_TRUE(selectionForwards({}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
