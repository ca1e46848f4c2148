// The catch-up after a handshake: the account services' loads run together, the envelope reread
// follows them, and the events are paged from the stored offset with the offset stored per page.

#include "app/core/db/local_db.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/notif_handler.h"
#include "app/net/rpc_exceptions.h"
#include "app/net/tcp_socket_link.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/session/session_test_support.h"
#include "vexo/src/async/promise.h"

#include <QStringList>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Stand-ins for the account services' loads: each says when it starts and ends, and waits for
// the test to release it while `hold` is set.
struct ScriptedLoads {
    QStringList events;
    bool hold = false;
    std::vector<vexo::Promise<void>> held;
    // Called after the "end" entry is written; by throwing it makes that load fail. A failing load
    // therefore still shows both its start and its end.
    std::function<void(const QString& name)> failing;

    // The returned lambda is a coroutine whose captures live in the lambda object, not in the
    // coroutine frame. The Load must stay alive until its task has ended.
    CatchUpLoads::Load load(const QString& name) {
        return [this, name]() -> QCoro::Task<void> {
            events << QStringLiteral("start ") + name;
            if (hold) {
                vexo::Promise<void> mine;
                // Stores a copy of the promise. Completing that copy in releaseAll() resolves the
                // result awaited here.
                held.push_back(mine);
                auto released = mine.result();
                co_await std::move(released);
            }
            events << QStringLiteral("end ") + name;
            if (failing) {
                failing(name);
            }
        };
    }

    void releaseAll() {
        // Cleared first, so that the envelope load, which starts only after the release, does not
        // wait as well. The list is moved out before the loop, so code resumed by complete()
        // cannot change the list being walked.
        hold = false;
        for (auto& waiting : std::exchange(held, {})) {
            waiting.complete();
        }
    }

    void wire(AccountSession& graph) {
        auto& slots = graph.hooks().catchUp;
        slots.dialogs = load(QStringLiteral("dialogs"));
        slots.contacts = load(QStringLiteral("contacts"));
        slots.groups = load(QStringLiteral("groups"));
        // This slot is a step longer than the others: calling it notes "profile uids" and returns
        // the load, which runs later. That makes the moment the uids are taken visible in the
        // events.
        slots.profiles = [this] {
            events << QStringLiteral("profile uids");
            return load(QStringLiteral("profiles"));
        };
        slots.preferences = load(QStringLiteral("preferences"));
        slots.envelopes = load(QStringLiteral("envelopes"));
    }
};

class CatchUpTest : public test::SessionTest {
protected:
    ScriptedLoads loads;

    void signInWithLoads() {
        start([this](AccountSession& graph) { loads.wire(graph); });
        signIn("alice", "alice123");
        // The sign-in has already run one catch-up. Clearing its events lets the tests count
        // positions from zero, but graph().catchUps() still includes it.
        loads.events.clear();
    }
};

TEST_F(CatchUpTest, LoadsRunTogetherAndTheEnvelopeRereadFollowsThem) {
    signInWithLoads();
    // Set only after the sign-in, whose own catch-up would otherwise wait for a release.
    loads.hold = true;
    auto catchUp = graph().loadAllSections();
    ASSERT_TRUE(waitUntil([&] { return loads.events.size() == 6; }));
    EXPECT_EQ(loads.events, (QStringList{"profile uids", "start dialogs", "start contacts",
                                         "start groups", "start profiles", "start preferences"}))
        << "the profile uids are taken before anything loads, all loads start at once";
    loads.releaseAll();
    runTask(std::move(catchUp));
    // Six events came before the release. The seven after it are five ends plus the start and end
    // of the envelopes, so "start envelopes" sits at index 6 + 5 = 11.
    EXPECT_EQ(loads.events.mid(6).size(), 7);
    EXPECT_EQ(loads.events.last(), QStringLiteral("end envelopes"));
    EXPECT_EQ(loads.events.indexOf("start envelopes"), 11) << "after every load has ended";
    EXPECT_EQ(graph().catchUps(), 2);
}

TEST_F(CatchUpTest, AFailedLoadFailsTheCatchUpAfterTheOthersSettle) {
    signInWithLoads();
    loads.failing = [](const QString& name) {
        if (name == QLatin1String("dialogs")) {
            throw RpcServerException(72, 500);
        }
    };
    EXPECT_THROW(runTask(graph().loadAllSections()), RpcServerException);
    // The failure is reported only once the other loads are done, so their results are not cut
    // off. The envelope reread depends on all of them and is left out.
    EXPECT_TRUE(loads.events.contains("end preferences"));
    EXPECT_FALSE(loads.events.contains("start envelopes"));
}

TEST_F(CatchUpTest, APreferencesRefusalIsPrintedAndSwallowed) {
    signInWithLoads();
    loads.failing = [](const QString& name) {
        if (name == QLatin1String("preferences")) {
            throw RpcUnavailableException(131, QStringLiteral("socket lost"));
        }
    };
    // The notice goes to stderr, so the capture has to surround the whole catch-up. The "end
    // envelopes" check shows that a failure of the preferences does not stop the rest, unlike one
    // of the dialogs.
    testing::internal::CaptureStderr();
    runTask(graph().loadAllSections());
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("[session] prefs refresh gave up: "), std::string::npos) << console;
    EXPECT_TRUE(loads.events.contains("end envelopes"));
}

TEST_F(CatchUpTest, CatchUpsAreCountedNotMergedAndARetiredGraphHasNone) {
    signInWithLoads();
    auto first = graph().loadAllSections();
    auto second = graph().loadAllSections();
    // Counted when started, before either task is awaited: one from the sign-in plus these two.
    // The two "end envelopes" entries below show that both ran in full.
    EXPECT_EQ(graph().catchUps(), 3);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(loads.events.count("end envelopes"), 2);

    const auto old = session().accountPtr();
    runTask(session().logout());
    // On a retired graph the call completes without an error and without raising the count, so a
    // late caller need not check first.
    runTask(old->loadAllSections());
    EXPECT_EQ(old->catchUps(), 3);
}

TEST_F(CatchUpTest, ALostLinkIsHandshakenAgainAndCaughtUp) {
    signInWithLoads();
    const auto sessionBefore = auth().sessionId();
    sim->dropLinks();
    // Waits for the loss to be logged before looking at the gate, as the link is opened again on
    // its own soon after.
    ASSERT_TRUE(
        waitUntil([&] { return !logs.withMessage(QStringLiteral("socket lost")).empty(); }));
    EXPECT_FALSE(graph().transport().isOpen()) << "the gate closes with the link";
    ASSERT_TRUE(waitUntil([&] { return graph().catchUps() == 2; }));
    EXPECT_TRUE(auth().handshakeDone());
    EXPECT_TRUE(graph().transport().isOpen());
    EXPECT_EQ(sim->requestCount(13), 2) << "AUTH again on the new link";
    EXPECT_TRUE(waitUntil([&] { return loads.events.contains("end envelopes"); }));
}

TEST_F(CatchUpTest, AFailedHandshakeOnReconnectRecyclesTheLink) {
    signInWithLoads();
    // Scripted before the links drop, so it hits the handshake of the reconnect and not the one of
    // the sign-in.
    sim->faults().script(11, {.status = 500});
    sim->dropLinks();
    ASSERT_TRUE(waitUntil([&] {
        return !logs.withMessage(QStringLiteral("handshake on reconnect failed")).empty();
    }));
    // A handshake that failed does not count as a catch-up. The count reaches 2 only after the
    // next attempt on a new link.
    EXPECT_EQ(graph().catchUps(), 1);
    ASSERT_TRUE(waitUntil([&] { return graph().catchUps() == 2; }));
    EXPECT_TRUE(auth().handshakeDone());
}

// A signed-in user of its own that hides messages, which makes events for that user.
void hideMessages(gwsim::GatewaySim& sim, const QString& dialogId, int times) {
    NotifHandler notifications;
    Connection connection(
        [port = sim.tcpPort()] {
            return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port);
        },
        notifications);
    ConcurrentTransport gate(connection);
    TovikClient client(gate);
    runTask(connection.open());
    proto::ConnectReq connect;
    connect.setDeviceInfo(SessionAuth::deviceInfo());
    runTask(client.connect(connect));
    proto::LoginReq login;
    login.setUsername(QStringLiteral("alice"));
    login.setPassword(QStringLiteral("alice123"));
    const auto answer = runTask(client.login(login));
    proto::AuthReq auth;
    auth.setUid(static_cast<std::int32_t>(answer.user().uid()));
    auth.setToken(answer.token());
    runTask(client.auth(auth));
    // Tells the gate that AUTH is done before the ordinary requests below are sent through it.
    gate.markAuthReady();
    // Each pass sends a request of its own for the same message id, and the paging test relies on
    // five passes making five events.
    for (int i = 0; i < times; ++i) {
        proto::DeleteMessagesReqItem item;
        item.setId(proto::DeleteMessagesReqItemIdMessageId{1});
        proto::DeleteMessagesReq request;
        request.setDialogId(dialogId);
        request.setItems({item});
        request.setDeleteForAll(false);
        runTask(client.deleteMessages(request));
    }
    runTask(connection.close());
}

class EventPagingTest : public test::SessionTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = SessionTest::simOptions();
        // Small enough that five events need three pages: 2, 2 and 1.
        options.pageSize = 2;
        return options;
    }

    // The smaller uid comes first, whichever user asks: uids 7 and 3 give "U-3-7".
    QString aliceAndBob() {
        const int a = uidOf("alice");
        const int b = uidOf("bob");
        return QStringLiteral("U-%1-%2").arg(std::min(a, b)).arg(std::max(a, b));
    }

    // The stored "events" offset when each page is applied, and the events of each page.
    std::vector<std::int64_t> offsetsBeforePage;
    std::vector<std::size_t> pageSizes;
    // Runs while a page is being applied, before the next one is requested, so a test can change
    // the simulator between two pages.
    std::function<void()> onPage;

    void wire(AccountSession& graph) {
        // Reads the offset before the current page's own offset is stored, so each entry shows
        // what the page before left behind. A missing offset is recorded as 0.
        graph.hooks().catchUp.applyEvents = [this, &graph](const std::vector<proto::Event>& page) {
            offsetsBeforePage.push_back(
                graph.db().getSyncOffset(QStringLiteral("events")).value_or(0));
            pageSizes.push_back(page.size());
            if (onPage) {
                onPage();
            }
        };
    }
};

TEST_F(EventPagingTest, EventsArePagedFromTheStoredOffsetStoringItPerPage) {
    // The events must exist before alice signs in, because the catch-up of that sign-in is the one
    // that pages through them.
    hideMessages(*sim, aliceAndBob(), 5);
    start([this](AccountSession& graph) { wire(graph); });
    signIn("alice", "alice123");

    ASSERT_EQ(pageSizes, (std::vector<std::size_t>{2, 2, 1}));
    ASSERT_EQ(offsetsBeforePage.size(), 3u);
    EXPECT_EQ(offsetsBeforePage[0], 0);
    EXPECT_GT(offsetsBeforePage[1], 0);
    // A growing value shows that the offset is stored after every page and not once at the end, so
    // an interrupted catch-up repeats little.
    EXPECT_GT(offsetsBeforePage[2], offsetsBeforePage[1]);
    const auto stored = graph().db().getSyncOffset(QStringLiteral("events"));
    ASSERT_TRUE(stored);
    EXPECT_GT(*stored, offsetsBeforePage[2]);

    // The next catch-up continues from there: one page, nothing new.
    pageSizes.clear();
    runTask(graph().loadAllSections());
    // The hook is called even for an empty page, which is why one entry of 0 is expected and not
    // an empty list.
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{0}));
    EXPECT_EQ(graph().db().getSyncOffset(QStringLiteral("events")), stored);
}

TEST_F(EventPagingTest, ARefusedPageKeepsTheOffsetOfTheLastGoodOneAndTheCatchUpGoesOn) {
    hideMessages(*sim, aliceAndBob(), 5);
    // Sets the fault while the first page is being applied. That page was already answered, so the
    // refusal meets the request for the second.
    onPage = [this] { sim->faults().script(141, {.status = 500}); };
    bool dialogsLoaded = false;
    start([&](AccountSession& graph) {
        wire(graph);
        graph.hooks().catchUp.dialogs = [&]() -> QCoro::Task<void> {
            dialogsLoaded = true;
            co_return;
        };
    });
    testing::internal::CaptureStderr();
    signIn("alice", "alice123");
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("[session] _loadEvents gave up: "), std::string::npos) << console;
    // Only the first page was applied. The failure is printed and does not leave the event
    // loading, so the dialogs still load and the sign-in succeeds.
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{2}));
    EXPECT_TRUE(dialogsLoaded);
    EXPECT_EQ(graph().catchUps(), 1);
    const auto stored = graph().db().getSyncOffset(QStringLiteral("events"));
    ASSERT_TRUE(stored);
    EXPECT_GT(*stored, 0) << "the first page's offset";
}

} // namespace TOVIK_UNITY_ID
} // namespace
