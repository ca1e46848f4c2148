/*
 * Checks the text shown for system messages such as joins, renames and pins, in English and
 * Chinese. Helpers build a message from an event, an operator and targets, and check() compares
 * the summary in both languages for a given dialog. systemLineOf() returns a maker that yields the
 * line for a language when called, or nothing if the message has no line. Names come from a
 * FakeAccount, which the maker reads again on every call, so the account has to outlive it.
 */
#include "app/l10n/app_localizations.h"
#include "app/models/system_lines.h"
#include "tests/app/models/fake_account.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeAccount;
using test::groupDialog;
using test::p2pDialog;

const AppLocalizationsEn en;
const AppLocalizationsZh zh;

// Ann (5), Bob (6) and Zed (9) are known; the signed-in user is 1; 7 has no nickname.
FakeAccount account() {
    FakeAccount out;
    out.addUser(5, QStringLiteral("Ann"));
    out.addUser(6, QStringLiteral("Bob"));
    out.addUser(9, QStringLiteral("Zed"));
    // Known but without a nickname, unlike 77, which is never added; both appear as "User" and
    // their id.
    out.addUser(7, QString());
    return out;
}

// Builds a message with Zed (9) as the default operator. Passing nullopt leaves the operator unset
// and empty targets leave the targets unset, so tests can tell a missing field from one that holds
// 0.
proto::SystemMessage event(proto::SystemMessageEvent value, std::optional<std::int32_t> op = 9,
                           QList<std::int32_t> targets = {}) {
    proto::SystemMessage out;
    // Tests whether the optional holds a value, not the value itself, so an operator of 0 is still
    // written.
    if (op) {
        out.setOperator(*op);
    }
    if (!targets.isEmpty()) {
        out.setTargets(std::move(targets));
    }
    out.setEvent(std::move(value));
    return out;
}

proto::SystemMessageEvent nameChanged(const QString& name) {
    proto::SystemMessageGroupNameChanged changed;
    changed.setName(name);
    return proto::SystemMessageEventGroupNameChanged{changed};
}

proto::SystemMessageEvent pinned(std::int32_t messageId) {
    proto::SystemMessageMessagePinned record;
    record.setMessageId(messageId);
    return proto::SystemMessageEventMessagePinned{record};
}

// One row of a table: a message in its dialog and the summary expected in each language. The
// reason is printed when a check fails.
struct Case {
    const char* why;
    proto::SystemMessage message;
    proto::Dialog dialog;
    std::optional<QString> english; // absent: no line
    std::optional<QString> chinese;
};

// Besides both summaries, it checks that systemLineOf() gives a maker exactly when a summary is
// expected, so the two entry points cannot disagree on which messages have a line.
void check(const Case& c, const FakeAccount& people) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(systemMessageSummary(c.message, people, en, c.dialog), c.english);
    EXPECT_EQ(systemMessageSummary(c.message, people, zh, c.dialog), c.chinese);
    EXPECT_EQ(systemLineOf(c.message, people, c.dialog).has_value(), c.english.has_value());
}

TEST(SystemLinesTest, EveryEventInBothLanguages) {
    const FakeAccount people = account();
    const proto::Dialog group = groupDialog(3);
    // Rows that name no operator use Zed, and the signed-in user 1 reads "You" both as operator
    // and as target. For an added contact a target goes before the dialog's peer: with target 6 in
    // the dialog with 5 the line names Bob, and without targets it names Ann.
    const Case cases[] = {
        {"members joined, the operator unused",
         event(proto::SystemMessageEventMemberJoined{}, 9, {5, 6, 1}), group,
         QStringLiteral("Ann, Bob, You joined the group"),
         QStringLiteral("Ann, Bob, 你 加入了群组")},
        {"group created", event(proto::SystemMessageEventGroupCreated{}), group,
         QStringLiteral("Zed created the group"), QStringLiteral("Zed 创建了群组")},
        {"members removed", event(proto::SystemMessageEventMemberRemoved{}, 9, {5, 1}), group,
         QStringLiteral("Zed removed Ann, You"), QStringLiteral("Zed 移除了 Ann, 你")},
        {"member left, the targets unused", event(proto::SystemMessageEventMemberLeft{}, 6, {5}),
         group, QStringLiteral("Bob left the group"), QStringLiteral("Bob 退出了群组")},
        {"group renamed by the user", event(nameChanged(QStringLiteral("周末 \"聚会\"")), 1), group,
         QStringLiteral("You changed the group name to \"周末 \"聚会\"\""),
         QStringLiteral("你 将群名修改为 \"周末 \"聚会\"\"")},
        {"group photo", event(proto::SystemMessageEventGroupAvatarChanged{}), group,
         QStringLiteral("Zed changed the group photo"), QStringLiteral("Zed 修改了群头像")},
        {"owner changed", event(proto::SystemMessageEventGroupOwnerChanged{}, 9, {5}), group,
         QStringLiteral("Zed transferred group ownership"), QStringLiteral("Zed 转让了群主")},
        {"dismissed", event(proto::SystemMessageEventGroupDismissed{}), group,
         QStringLiteral("Zed dismissed the group"), QStringLiteral("Zed 解散了群组")},
        {"contact added with targets", event(proto::SystemMessageEventContactAdded{}, 0, {6}),
         p2pDialog(5), QStringLiteral("You and Bob are now contacts"),
         QStringLiteral("你和 Bob 成为联系人")},
        {"contact added names the peer", event(proto::SystemMessageEventContactAdded{}),
         p2pDialog(5), QStringLiteral("You and Ann are now contacts"),
         QStringLiteral("你和 Ann 成为联系人")},
        {"unknown and nameless users", event(proto::SystemMessageEventGroupCreated{}, 77), group,
         QStringLiteral("User 77 created the group"), QStringLiteral("User 77 创建了群组")},
        {"a user without nickname", event(proto::SystemMessageEventMemberLeft{}, 7), group,
         QStringLiteral("User 7 left the group"), QStringLiteral("User 7 退出了群组")},
    };
    for (const Case& c : cases) {
        check(c, people);
    }
}

TEST(SystemLinesTest, LinesWhoseNeedsAreUnmetAreNotShown) {
    const FakeAccount people = account();
    const proto::Dialog group = groupDialog(3);
    // The empty braces at the end of each row mean no line in either language. An operator of 0
    // counts as none, and an added contact needs a one-to-one dialog whose peer is someone else.
    const Case cases[] = {
        {"no operator",
         event(proto::SystemMessageEventGroupCreated{}, std::nullopt),
         group,
         {},
         {}},
        {"operator 0", event(proto::SystemMessageEventGroupCreated{}, 0), group, {}, {}},
        {"joined without targets", event(proto::SystemMessageEventMemberJoined{}), group, {}, {}},
        {"removed without targets", event(proto::SystemMessageEventMemberRemoved{}), group, {}, {}},
        {"removed without operator",
         event(proto::SystemMessageEventMemberRemoved{}, 0, {5}),
         group,
         {},
         {}},
        {"contact added in a group", event(proto::SystemMessageEventContactAdded{}), group, {}, {}},
        {"contact added with oneself",
         event(proto::SystemMessageEventContactAdded{}),
         p2pDialog(1),
         {},
         {}},
        {"pinned without operator", event(pinned(4), 0), group, {}, {}},
        {"no event", event(proto::SystemMessageEventNone{}), group, {}, {}},
    };
    for (const Case& c : cases) {
        check(c, people);
    }
    // An absent message gives no maker, so callers can pass on a failed decode unchecked.
    EXPECT_FALSE(systemLineOf(std::nullopt, people, group));
}

TEST(SystemLinesTest, APinnedLineQuotesThePinnedMessageOnceItIsAtHand) {
    FakeAccount people = account();
    const proto::Dialog group = groupDialog(3);
    // The message is a temporary that is gone after this statement, so the maker cannot refer back
    // to it later. The account is different: later changes to it show up in the same maker.
    const auto maker = systemLineOf(event(pinned(33)), people, group);
    ASSERT_TRUE(maker);

    // Not at hand yet (a fetch runs, or the message is deleted).
    EXPECT_EQ((*maker)(en), (SystemLine{QStringLiteral("Zed pinned a message"), std::nullopt}));
    EXPECT_EQ((*maker)(zh), (SystemLine{QStringLiteral("Zed 置顶了一条消息"), std::nullopt}));

    // The same maker follows what the account learns.
    people.pinned[{QStringLiteral("G-3"), 33}] = QStringLiteral("see you at 8");
    // The second field carries the pinned message's id only when its text is quoted; the plain
    // wording above has none. The text is looked up by the dialog's key, "G-3" for group 3,
    // together with the message id.
    EXPECT_EQ((*maker)(en), (SystemLine{QStringLiteral("Zed pinned “see you at 8”"), 33}));
    EXPECT_EQ((*maker)(zh), (SystemLine{QStringLiteral("Zed 置顶了“see you at 8”"), 33}));

    // An entry with empty text counts as not at hand: the wording falls back to the plain one and
    // the id is dropped. systemMessageLine() gives the line in one call, without a maker.
    people.pinned[{QStringLiteral("G-3"), 33}] = QString();
    EXPECT_EQ(systemMessageLine(event(pinned(33), 1), people, en, group),
              (SystemLine{QStringLiteral("You pinned a message"), std::nullopt}));
}

TEST(SystemLinesTest, ContentThatDoesNotDecodeHasNoLine) {
    proto::Message message;
    message.setType(proto::MessageType::system);
    message.setContent(QByteArray::fromHex("0a05ff"));
    // Content that cannot be decoded gives an empty result even though the type says system.
    EXPECT_FALSE(systemMessageOf(message));

    // Only the content is replaced and the type set above stays, so the different outcome is down
    // to the bytes alone.
    message.setContent(event(proto::SystemMessageEventGroupCreated{}).toBytes());
    const auto decoded = systemMessageOf(message);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(systemMessageSummary(decoded, account(), en, groupDialog(3)),
              QStringLiteral("Zed created the group"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
