// The stream sections the display mapping makes of a dialog's messages.

#include "app/l10n/app_localizations.h"
#include "app/models/message_mapper.h"
#include "app/models/stream/section_kinds.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/models/chat/fake_chat_dialog.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::chatText;
using test::FakeChatDialog;

const AppLocalizationsEn sectionsEn;

// The joiner goes into the event's targets, inside the serialized content, and no sender is set.
// Timestamps grow with the id, so messages with higher ids are also later.
proto::Message memberJoined(std::int32_t id, std::int32_t who) {
    proto::SystemMessage system;
    system.setTargets({who});
    system.setEvent(proto::SystemMessageEventMemberJoined{});
    proto::Message m;
    m.setDialogId(QStringLiteral("G-3"));
    m.setMessageId(id);
    m.setType(proto::MessageType::system);
    m.setTimestamp(1'700'000'000'000 + id);
    m.setContent(system.toBytes());
    return m;
}

// Each hidden message is an ordinary text with one thing altered, the deleted flag or the type, so
// that alone decides the result. Edit and delete records are hidden even though they carry text,
// while a system message is shown.
TEST(MessageMapperSectionsTest, WhatShowsAtAll) {
    proto::Message deleted = chatText(1, 9, QStringLiteral("x"));
    deleted.setDeleted(true);
    proto::Message edit = chatText(2, 9, QStringLiteral("x"));
    edit.setType(proto::MessageType::edit);
    proto::Message removal = chatText(3, 9, QStringLiteral("x"));
    removal.setType(proto::MessageType::delete_);
    EXPECT_FALSE(MessageMapper::renders(deleted));
    EXPECT_FALSE(MessageMapper::renders(edit));
    EXPECT_FALSE(MessageMapper::renders(removal));
    EXPECT_TRUE(MessageMapper::renders(chatText(4, 9, QStringLiteral("x"))));
    EXPECT_TRUE(MessageMapper::renders(memberJoined(5, 9)));
}

// The event sits at the dialog's first message id in each case, so only the start of the history
// and the joiner vary. The flag needs both an own join and a history that starts after id 1: 7
// with kMe sets it, 1 with kMe or 7 with user 9 does not.
TEST(MessageMapperSectionsTest, TheJoinedLineReplacesTheEventWhereTheUsersHistoryBegins) {
    struct Case {
        const char* name;
        std::int32_t firstMessageId;
        std::int32_t joiner;
        bool joined;
    };
    const Case cases[] = {
        {"the user's own join opens the history", 7, FakeChatDialog::kMe, true},
        {"a history from the start never says so", 1, FakeChatDialog::kMe, false},
        {"somebody else joined", 7, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChatDialog dialog;
        dialog.record.setFirstMessageId(c.firstMessageId);
        const proto::Message event = memberJoined(c.firstMessageId, c.joiner);
        const MessageMapper mapper(dialog, sectionsEn);
        const auto section = std::dynamic_pointer_cast<SystemSection>(mapper.toSection(event));
        // The cast gives null both for no section and for one of another kind, so this must stop
        // the test before the pointer is used. A failure here also ends the loop, leaving later
        // cases unrun.
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->joined, c.joined);
        EXPECT_EQ(section->messageId, c.firstMessageId);
        if (c.joined) {
            EXPECT_EQ(section->text, QStringLiteral("You joined the group"));
        }
    }
}

TEST(MessageMapperSectionsTest, ASystemMessageWithoutALineHasNoSection) {
    FakeChatDialog dialog;
    proto::Message broken = memberJoined(4, 9);
    // Only the content is replaced and the type stays system, so the mapper still takes the
    // message for an event but can't make a line of it. Null is then the normal result, which
    // callers of `toSection` have to expect.
    broken.setContent(QByteArray("\xff\xff\xff", 3));
    const MessageMapper mapper(dialog, sectionsEn);
    EXPECT_EQ(mapper.toSection(broken), nullptr);
}

// An envelope gets a key, and so does an own message with id 0 and a client id. A confirmed text
// from somebody else gets one only when the caller passes a key to inherit.
TEST(MessageMapperSectionsTest, BubbleKeysForEnvelopesAndUnconfirmedOwnMessages) {
    FakeChatDialog dialog;
    const MessageMapper mapper(dialog, sectionsEn);
    proto::Message envelope = chatText(5, 9, QString());
    envelope.setType(proto::MessageType::lottery);
    const proto::Message pending =
        chatText(0, FakeChatDialog::kMe, QStringLiteral("hi"), QStringLiteral("cm1"));
    const proto::Message plain = chatText(6, 9, QStringLiteral("hi"));

    // Dereferences the cast result directly, so it may only be given messages that map to a
    // MessageSection.
    const auto keyOf = [&](const proto::Message& m, std::optional<QString> inherit = {}) {
        return std::dynamic_pointer_cast<MessageSection>(mapper.toSection(m, inherit))->bubbleKey;
    };
    const auto envelopeKey = keyOf(envelope);
    ASSERT_TRUE(envelopeKey);
    EXPECT_NE(keyOf(envelope), envelopeKey) << "each mapping makes a fresh key";
    EXPECT_TRUE(keyOf(pending));
    EXPECT_FALSE(keyOf(plain));
    // The second argument carries an existing key over unchanged.
    EXPECT_EQ(keyOf(plain, QStringLiteral("kept")), QStringLiteral("kept"));
    const auto section = std::dynamic_pointer_cast<MessageSection>(mapper.toSection(envelope));
    EXPECT_TRUE(section->message().content.envelope);
}

// Both limits are inclusive. With 10 checked and 12 delivered, ids 9 and 10 are seen, 11 and 12
// delivered, and 13 is merely sent. The messages are passed straight to the mapper, so the dialog
// only has to supply the two ids in its record.
TEST(MessageMapperSectionsTest, OwnMarksFollowTheDialogsReadAndDeliveredIds) {
    FakeChatDialog dialog;
    dialog.record.setMaxCheckedMessageId(10);
    dialog.record.setMaxDeliveredMessageId(12);
    const MessageMapper mapper(dialog, sectionsEn);
    const std::pair<std::int32_t, MessageStatus> cases[] = {
        {9, MessageStatus::seen},       {10, MessageStatus::seen}, {11, MessageStatus::delivered},
        {12, MessageStatus::delivered}, {13, MessageStatus::sent},
    };
    for (const auto& [id, status] : cases) {
        const auto section = std::dynamic_pointer_cast<MessageSection>(
            mapper.toSection(chatText(id, FakeChatDialog::kMe, QStringLiteral("x"))));
        EXPECT_EQ(section->status.value(), status) << id;
    }
    // Id 13 lies beyond both limits, yet a message from another user still reads as delivered: the
    // limits grade own messages only.
    const auto other = std::dynamic_pointer_cast<MessageSection>(
        mapper.toSection(chatText(13, 9, QStringLiteral("x"))));
    EXPECT_EQ(other->status.value(), MessageStatus::delivered);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
