/*
 * Checks the order in which held messages stand and the lookups in such a list. Messages with an
 * id come first, ascending; placeholders, which have id 0, follow by client id. One test checks
 * the key comparison itself, the next compares settle, which moves a single changed message, with
 * a full sort of the same list, and the last finds messages by client id. The functions are static
 * and work on lists built in place, so no session is involved.
 */
#include "app/core/dialogs/message_service.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using tovik::MessageService;

TEST(MessageOrder, SentMessagesByIdThenPlaceholdersByClientId) {
    struct Case {
        std::int64_t idA;
        const char* clientA;
        std::int64_t idB;
        const char* clientB;
        int sign;
    };
    // With two real ids the client ids do not matter: 5 with "x" stands before 7 with "a". An id
    // of 0 goes last although it is the smaller number, so 0 against 7 gives 1.
    const Case cases[] = {
        {5, "x", 7, "a", -1}, {7, "", 5, "", 1},   {0, "a", 7, "", 1},
        {7, "z", 0, "a", -1}, {0, "b", 0, "a", 1}, {0, "a", 0, "a", 0},
    };
    for (const auto& c : cases) {
        const int result = MessageService::compareKeys(c.idA, QString::fromLatin1(c.clientA), c.idB,
                                                       QString::fromLatin1(c.clientB));
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before
        // comparing: a result of -3 would count as -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.idA << c.clientA << " vs " << c.idB << c.clientB;
    }
}

namespace {
namespace TOVIK_UNITY_ID {

proto::Message heldMessage(std::int64_t id, const char* clientId) {
    proto::Message message;
    message.setMessageId(static_cast<std::int32_t>(id));
    message.setClientMessageId(QString::fromLatin1(clientId));
    return message;
}

std::vector<std::pair<std::int64_t, QString>> keysOf(const MessageService::HeldList& list) {
    std::vector<std::pair<std::int64_t, QString>> keys;
    for (const auto& message : list) {
        keys.emplace_back(message.messageId(), message.clientMessageId());
    }
    return keys;
}

} // namespace TOVIK_UNITY_ID
} // namespace

// One changed message settles where a full sort of the list would put it.
TEST(MessageOrder, ASettledMessageStandsWhereASortWouldPutIt) {
    using namespace TOVIK_UNITY_ID;
    struct Case {
        const char* what;
        std::size_t index; // the changed place; past the end: a message added at the end
        proto::Message changed;
    };
    // The list below holds 3, 5, 7, c1, c2, c3. Turning c2 at index 4 into id 9 has to move it
    // ahead of c1, to index 3; turning c3 into id 4 moves it up to index 1.
    const Case cases[] = {
        {"an answer takes the first placeholder's place", 3, heldMessage(9, "c1")},
        {"an answer takes a later placeholder's place", 4, heldMessage(9, "c2")},
        {"an answer older than held messages", 5, heldMessage(4, "c3")},
        {"a live message added after the placeholders", 6, heldMessage(10, "")},
        {"a placeholder added at the end", 6, heldMessage(0, "c4")},
        {"a placeholder whose id sorts before others", 6, heldMessage(0, "c0")},
        {"a held message whose id grew", 0, heldMessage(8, "")},
        {"nothing moves", 1, heldMessage(5, "")},
    };
    for (const auto& c : cases) {
        MessageService::HeldList list{heldMessage(3, ""),   heldMessage(5, ""),
                                      heldMessage(7, ""),   heldMessage(0, "c1"),
                                      heldMessage(0, "c2"), heldMessage(0, "c3")};
        if (c.index < list.size()) {
            list[c.index] = c.changed;
        } else {
            list.push_back(c.changed);
        }
        // Copied after the change and before settle, so both start from the same disorder.
        MessageService::HeldList sorted = list;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return MessageService::compareOrder(a, b) < 0;
        });
        // For an added message the list has grown from 6 to 7, so the index is 7 - 1 = 6, the new
        // last place.
        MessageService::settle(list, std::min(c.index, list.size() - 1));
        EXPECT_EQ(keysOf(list), keysOf(sorted)) << c.what;
    }
}

TEST(MessageOrder, FindsAHeldMessageByItsClientId) {
    using namespace TOVIK_UNITY_ID;
    MessageService::HeldList list{heldMessage(3, ""), heldMessage(5, "a"), heldMessage(0, "b")};
    // The result points at the element inside the list, not at a copy, so addresses are compared.
    EXPECT_EQ(MessageService::findByClientId(list, QStringLiteral("a")), &list[1]);
    EXPECT_EQ(MessageService::findByClientId(list, QStringLiteral("b")), &list[2]);
    EXPECT_EQ(MessageService::findByClientId(list, QStringLiteral("c")), nullptr);
    // Messages of other devices carry no client id: an empty one finds none of them.
    EXPECT_EQ(MessageService::findByClientId(list, QString()), nullptr);
}
