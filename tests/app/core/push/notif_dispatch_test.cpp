// Every notification kind reaches the service, dialog state or session that it changes.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/net/notif_handler.h"
#include "shared/proto/messages/notif.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Records what reaches the people and preference services; group 1 is the only one held.
class RecordingPeers final : public StoredPeople {
public:
    // The log belongs to the fixture and is held by reference, because this object is handed over
    // to the account's services while the tests go on reading the log.
    RecordingPeers(AccountSession& account, QStringList& log) : StoredPeople(account), _log(log) {}

    // The overrides log and do not call the base class, so the tests see which calls the handler
    // makes and in which order, not what the calls would change.
    void applyUser(const proto::User& u) override {
        _log << QStringLiteral("user %1").arg(u.uid());
    }
    void applyContact(const proto::Contact&) override { _log << QStringLiteral("contact"); }
    bool applyGroup(const proto::Group& g) override {
        _log << QStringLiteral("group %1").arg(g.gid());
        return true;
    }
    void tearDownDisbandedGroup(std::int64_t gid) override {
        _log << QStringLiteral("teardown %1").arg(gid);
    }
    void applyMemberDelta(std::int64_t gid, const proto::GroupMember& m) override {
        _log << QStringLiteral("member %1/%2").arg(gid).arg(m.uid());
    }
    // Decides whether a fetch is asked for: groups 9 and 17 in the tests below are not held, so
    // news about them is followed by an "ensure" entry.
    bool holdsGroup(std::int64_t gid) const override { return gid == 1; }
    void fetchGroup(std::int64_t gid) override { _log << QStringLiteral("ensure %1").arg(gid); }
    void writePreference(const proto::SharedPreference&) override {
        _log << QStringLiteral("pref");
    }

private:
    QStringList& _log;
};

class NotifDispatchTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The recorder is adopted before the dialog services are wired, since these are given its
        // peers. The fake queue takes the place of the outgoing one and notes which dialogs were
        // cleared.
        start([this](AccountSession& graph) {
            auto& peers = graph.services().adopt(std::make_unique<RecordingPeers>(graph, log));
            wireDialogServices(graph, peers.peers(), makeDialogDisplay, &queue);
        });
        signIn("alice", "alice123");
        // A sweep alone is not enough: several tests take the first dialog from the list, so it
        // must not be empty.
        ASSERT_TRUE(waitUntil([&] {
            return services().dialogs.sweeps() > 0 && !services().dialogs.dialogs().empty();
        }));
        // Added after the wait, so the rebuilds caused by signing in are not counted.
        graph().addListener([this] { ++rebuilds; });
    }

    DialogServices& services() { return graph().dialogServices(); }
    NotifHandler& handler() { return graph().notifications(); }

    QStringList log;
    test::FakeQueue queue;
    int rebuilds = 0;
};

// The sender is a fixed uid that stands for another user, so the message counts as unread.
proto::Message messageIn(const QString& dialogId, int id, std::int64_t timestamp) {
    proto::Message m;
    m.setDialogId(dialogId);
    m.setMessageId(id);
    m.setSenderUid(999);
    m.setTimestamp(timestamp);
    return m;
}

TEST_F(NotifDispatchTest, EveryRecordNotificationReachesItsService) {
    // One notification with the exact log it has to leave, in order, and whether the account's
    // listeners are told. An empty expectation is a check too: nothing may be called for a
    // notification without usable content.
    struct Case {
        const char* name;
        std::function<void(NotifHandler&)> deliver;
        QStringList expected;
        bool rebuilds;
    };
    proto::User user;
    user.setUid(4242);
    // A disbanded group is first applied like any other record and then torn down, in that order,
    // hence the two log entries expected for group 7.
    proto::Group deleted;
    deleted.setGid(7);
    deleted.setDeleted(true);
    proto::GroupMember member;
    member.setGid(9);
    member.setUid(4242);
    // Has a uid but no gid, so there is no group to apply it to. The handler has to drop it
    // without logging a member of group 0.
    proto::GroupMember gidless;
    gidless.setUid(4242);
    const std::vector<Case> cases{
        {"user",
         [&](NotifHandler& h) {
             h.onUserUpdated(
                 proto::UserUpdatedNotif(proto::UserUpdatedNotif::Fields{.user = user}));
         },
         {"user 4242"},
         true},
        {"absent user",
         [](NotifHandler& h) { h.onUserUpdated(proto::UserUpdatedNotif()); },
         {},
         false},
        {"contact",
         [](NotifHandler& h) {
             h.onContactUpdated(proto::ContactUpdatedNotif(
                 proto::ContactUpdatedNotif::Fields{.contact = proto::Contact()}));
         },
         {"contact"},
         true},
        {"disbanded group",
         [&](NotifHandler& h) {
             h.onGroupUpdated(
                 proto::GroupUpdatedNotif(proto::GroupUpdatedNotif::Fields{.group = deleted}));
         },
         {"group 7", "teardown 7"},
         true},
        {"member of an unknown group",
         [&](NotifHandler& h) {
             h.onGroupMemberUpdated(proto::GroupMemberUpdatedNotif(
                 proto::GroupMemberUpdatedNotif::Fields{.members = std::vector{member}}));
         },
         {"member 9/4242", "ensure 9"},
         true},
        {"members without a gid",
         [&](NotifHandler& h) {
             h.onGroupMemberUpdated(proto::GroupMemberUpdatedNotif(
                 proto::GroupMemberUpdatedNotif::Fields{.members = std::vector{gidless}}));
         },
         {},
         false},
        {"preference",
         [](NotifHandler& h) {
             h.onSharedPreferenceUpdated(proto::SharedPreferenceUpdatedNotif(
                 proto::SharedPreferenceUpdatedNotif::Fields{.pref = proto::SharedPreference()}));
         },
         {"pref"},
         false},
        {"connection established",
         [](NotifHandler& h) { h.onConnectionEstablished(proto::ConnectionEstablishedNotif()); },
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one handler, log and counter, so both are reset before each delivery and
        // not after, which also discards whatever came in since the setup.
        log.clear();
        rebuilds = 0;
        c.deliver(handler());
        EXPECT_EQ(log, c.expected);
        // Compared as yes or no, because the number of rebuilds for one notification is not fixed
        // here.
        EXPECT_EQ(rebuilds > 0, c.rebuilds);
    }
    // The recorder's applyUser just logs, so this row has to be written outside that call.
    EXPECT_TRUE(graph().db().getUser(4242).has_value()) << "the pushed user is stored";
}

TEST_F(NotifDispatchTest, AMessageForAnUnlistedGroupDialogMakesAnUnstoredEntryAndAsksForTheGroup) {
    proto::MessageCreatedNotif notif;
    // No dialog "G-17" is listed yet. The timestamp is far higher than those of the signed-in
    // account's dialogs, so the new entry belongs at the front of the list.
    notif.setMessages({messageIn(QStringLiteral("G-17"), 1, 4'000'000'000'000)});
    handler().onMessageCreated(notif);
    auto listed = services().dialogs.listed(QStringLiteral("G-17"));
    ASSERT_TRUE(listed);
    // The notification carries no dialog record, so the target group has to be derived from the
    // id: "G-17" gives gid 17. The same number is then used to ask for the group.
    EXPECT_EQ(std::get<proto::DialogTargetGid>(listed->target()).gid, 17);
    EXPECT_EQ(log, QStringList{"ensure 17"});
    EXPECT_EQ(services().dialogs.dialogs().front()->dialogId(), QStringLiteral("G-17"));
    EXPECT_EQ(listed->unreadCount(), 1);
    EXPECT_TRUE(graph().db().getMessage(QStringLiteral("G-17"), 1).has_value());
}

TEST_F(NotifDispatchTest, ReceiptsMoveOnlyTheBlocsThatExist) {
    const QString id = services().dialogs.dialogs().front()->dialogId();
    // Creates the bloc if there is none, which the receipts below need, as they do not create one
    // themselves.
    DialogBloc& bloc = services().dialogs.blocFor(id);
    // The starting mark depends on the simulator's data, so the new one is set relative to it:
    // from 12 it would go to 17. A fixed number could lie below the present mark.
    const int read = bloc.dialog().maxReadMessageId();
    handler().onMessageRead(proto::MessageReadNotif(
        proto::MessageReadNotif::Fields{.dialogId = id, .maxReadMessageId = read + 5}));
    handler().onMessageDelivered(proto::MessageDeliveredNotif(
        proto::MessageDeliveredNotif::Fields{.dialogId = id, .maxDeliveredMessageId = 40}));
    handler().onMessageChecked(proto::MessageCheckedNotif(
        proto::MessageCheckedNotif::Fields{.dialogId = id, .maxCheckedMessageId = 30}));
    // Checked at once without waiting, so the handler has to apply receipts before it returns.
    // Each of the three marks moves by its own notification and leaves the others alone.
    EXPECT_EQ(bloc.dialog().maxReadMessageId(), read + 5);
    EXPECT_EQ(bloc.dialog().maxDeliveredMessageId(), 40);
    EXPECT_EQ(bloc.dialog().maxCheckedMessageId(), 30);
    // No bloc is made for a receipt.
    handler().onMessageRead(proto::MessageReadNotif(proto::MessageReadNotif::Fields{
        .dialogId = QStringLiteral("U-nobody"), .maxReadMessageId = 3}));
    EXPECT_EQ(services().dialogs.existingBloc(QStringLiteral("U-nobody")), nullptr);
}

TEST_F(NotifDispatchTest, DialogRecordsAreAppliedAndATombstoneRemovesAOneToOneDialog) {
    // The list is kept in a local variable because the iterator found below points into it.
    auto listed = services().dialogs.dialogs();
    const auto p2p = std::find_if(listed.begin(), listed.end(), [](const auto& d) {
        return std::holds_alternative<proto::DialogTargetUid>(d->target());
    });
    ASSERT_NE(p2p, listed.end());
    proto::Dialog newer = **p2p;
    // Stamps decide which record counts. If the listed dialog has 100, this one has 101 and is
    // applied, the stale one further down has 100 and is ignored, and the tombstone has 102.
    newer.setLastUpdated(newer.lastUpdated() + 1);
    newer.setPinnedMessageIds({1});
    handler().onDialogUpdated(proto::DialogUpdatedNotif(
        proto::DialogUpdatedNotif::Fields{.dialogs = std::vector{newer}}));
    EXPECT_EQ(services().dialogs.listed(newer.dialogId())->pinnedMessageIds(),
              QList<std::int32_t>{1});

    proto::Dialog stale = newer;
    stale.setLastUpdated(newer.lastUpdated() - 1);
    // Clears the pins, so applying this record by mistake would show in the check below.
    stale.setPinnedMessageIds({});
    handler().onDialogUpdated(proto::DialogUpdatedNotif(
        proto::DialogUpdatedNotif::Fields{.dialogs = std::vector{stale}}));
    EXPECT_EQ(services().dialogs.listed(newer.dialogId())->pinnedMessageIds(),
              QList<std::int32_t>{1})
        << "a stale record is ignored";

    proto::Dialog tombstone = newer;
    tombstone.setDeleted(true);
    // Being deleted is not enough: the tombstone has to be newer than the held record, or it would
    // be dropped as stale.
    tombstone.setLastUpdated(newer.lastUpdated() + 1);
    handler().onDialogUpdated(proto::DialogUpdatedNotif(
        proto::DialogUpdatedNotif::Fields{.dialogs = std::vector{tombstone}}));
    // Each place that knows the dialog has to let go of it: the list, its bloc, the queue and the
    // stored messages. One left behind could show or send something for a dialog that no longer
    // exists.
    EXPECT_FALSE(services().dialogs.listed(newer.dialogId()));
    EXPECT_EQ(services().dialogs.existingBloc(newer.dialogId()), nullptr);
    EXPECT_EQ(queue.cleared, QStringList{newer.dialogId()});
    EXPECT_TRUE(graph().db().getMessages(newer.dialogId()).empty());
}

TEST_F(NotifDispatchTest, ADuplicateSessionLogsOut) {
    // Read beforehand, as the account is no longer bound once the logout is through and the path
    // of its file is made from this uid.
    const auto uid = graph().boundUid();
    handler().onDuplicateSession(proto::DuplicateSessionNotif());
    // The handler returns before the logout has finished, so the unbinding is waited for. Only
    // then is it meaningful to check that the account's file is gone.
    ASSERT_TRUE(waitUntil([&] { return !session().account().bound(); }));
    EXPECT_FALSE(QFile::exists(accountFile(*uid)));
}

} // namespace TOVIK_UNITY_ID
} // namespace
