// Incoming messages of another user, from the simulator to the desktop's notification server
// (a test double on a private session bus) and to the in-app banner queue: what is announced,
// how, and what a click opens.

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/groups/groups_service.h"
#include "app/core/prefs/notification_prefs.h"
#include "app/core/prefs/preferences_service.h"
#include "app/core/push/message_notifier.h"
#include "app/core/push/push_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/users/user_service.h"
#include "app/l10n/current_l10n.h"
#include "app/net/client.h"
#include "app/shell/account_wiring.h"
#include "native/vexo/notifications_plugin.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/native/vexo/fake_notification_server.h"
#include "vexo/src/notifications/x_notifications.h"

#include <QDBusMessage>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Qt registers bus connections by name for the whole process. The plug-in and the fake server need
// separate ones to be two peers on the bus, and settle() finds the plug-in's connection again by
// this name.
const QString kNotifierPluginBus = QStringLiteral("notifier-plugin");
const QString kNotifierServerBus = QStringLiteral("notifier-server");

// Message content travels as serialized bytes, so the text is wrapped in its content type and
// encoded here.
QByteArray notifierTextContent(const QString& body) {
    proto::Text text;
    text.setText(body);
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentText{text}})
        .toBytes();
}

// The application shell as the notifier sees it: records banners and the chats it opens.
class FakePushHost final : public PushHost {
public:
    std::optional<std::int64_t> selfUid() const override { return self; }
    std::optional<QString> topChatDialogId() const override { return topChat; }
    // Banners are kept with their tap callback, so a test can tap one later and see which chat it
    // opens.
    void showBanner(InAppNotificationItem item) override { banners.push_back(std::move(item)); }
    void openChatById(const QString& dialogId, std::optional<std::int64_t> messageId) override {
        opened.emplace_back(dialogId, messageId);
    }

    // Empty until startNotifier() fills it in, because the uid is known after signing in.
    std::optional<std::int64_t> self;
    std::optional<QString> topChat;
    std::vector<InAppNotificationItem> banners;
    std::vector<std::pair<QString, std::optional<std::int64_t>>> opened;
};

// Looks names up in the account's services at the moment of the question, so a user changed in the
// cache after the notifier was made is still shown with the new name. The returned pointers refer
// to the services' own records.
class AccountPeople final : public proto::KnownPeople {
public:
    explicit AccountPeople(AccountSession& graph) : _graph(graph) {}
    const proto::Group* knownGroup(std::int64_t gid) const override {
        return _graph.services().get<GroupsService>().group(gid);
    }
    const proto::User* knownUser(std::int64_t uid) const override {
        return _graph.services().get<UserService>().user(uid);
    }

private:
    AccountSession& _graph;
};

// Alice signed in with every account service, bob beside her, and the desktop's notification
// server on a private bus behind the real notifications plug-in.
class NotifierE2eTest : public test::SessionTest {
protected:
    // One bus serves all tests of a suite, which saves starting a daemon for each. The derived
    // fixture is a suite of its own and runs this pair again, so the pointer is cleared on the way
    // out.
    static void SetUpTestSuite() { bus = new orvane::test::PrivateSessionBus; }
    static void TearDownTestSuite() {
        // Qt keeps a named connection until told otherwise, so it is dropped before its bus goes
        // away; the next suite then connects afresh under the same name.
        QDBusConnection::disconnectFromBus(kNotifierPluginBus);
        delete bus;
        bus = nullptr;
    }

    void SetUp() override {
        SessionTest::SetUp();
        // Skipping leaves SetUp here, but gtest still calls TearDown. The pointers below are null
        // at that point, so resetting them does nothing.
        if (!bus->running()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        // The server is up before the plug-in connects, so the plug-in has someone to talk to from
        // its first call.
        ASSERT_TRUE(server.start(*bus, kNotifierServerBus));
        plugin = std::make_shared<orvane::NotificationsPlugin>(
            std::make_unique<orvane::NotificationServer>(bus->connect(kNotifierPluginBus)),
            orvane::NotificationsPlugin::Settings{QStringLiteral("Tovik"), {}, {}});
        // The plug-in answers on the host end of the pair, and XNotifications below speaks from
        // the app end, so posts cross the channel as they do in the application.
        orvane::PluginRegistrar registrar(hostSide.host());
        plugin->registerWith(registrar);
        notifications = std::make_unique<vexo::XNotifications>(hostSide.app());
        // No plug-in is registered at the host end of this pair, so what is posted through it does
        // not reach the server.
        silent = std::make_unique<vexo::XNotifications>(noHost.app());

        // Both notification objects have to exist by now, since wire() dereferences one of them.
        // The lambda calls it on the finished fixture, so the override of the derived one is used.
        start([this](AccountSession& graph) { wire(graph); });
        signIn("alice", "alice123");
        bob = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        // Both clients finish their catch-up first, so that a message sent by a test arrives on a
        // settled dialog list and not in the middle of the first load.
        ASSERT_TRUE(waitUntil([&] {
            return test::dialogsCaughtUp(graph().dialogServices()) &&
                   test::dialogsCaughtUp(bob->graph().dialogServices());
        }));
        // Unfocused is the starting state of each test here, which means system notifications;
        // tests that expect banners switch the focus on.
        session().appFocused().setValue(false);
    }

    void TearDown() override {
        // The order follows who refers to whom. The notifier refers to the graph, so it goes
        // before the session; the session's own wiring refers to the notification objects, so it
        // goes before them; the plug-in and the server come last.
        notifier.reset();
        bob.reset();
        SessionTest::TearDown();
        notifications.reset();
        plugin.reset();
        server.stop();
    }

    // The production wiring; its system notifications go nowhere unless a test says otherwise.
    virtual void wire(AccountSession& graph) { wireAccountServicesWith(graph, *silent); }

    // A notifier of alice's account that reaches the fake shell and the server.
    void startNotifier() {
        // Set before the notifier exists, so it can tell alice's own messages from the first one
        // on.
        host.self = uidOf("alice");
        people = std::make_unique<AccountPeople>(graph());
        // The environment refers to fixture members, which therefore have to outlive the notifier.
        // Do-not-disturb is a function and not a value: the preference is read when asked for, so
        // a change made after this point still counts.
        notifier = std::make_unique<MessageNotifier>(
            graph(),
            MessageNotifier::Environment{
                .host = host,
                .focused = session().appFocused(),
                .notifications = *notifications,
                .people = *people,
                .doNotDisturb =
                    [this] { return doNotDisturbOn(graph().services().get<PreferencesService>()); },
                .language = []() -> const AppLocalizations& { return l10n(); },
            });
    }

    // Returns the message as the service answered it, with the id assigned there. Tests pass that
    // id to arrived() and compare it with what a click opens.
    proto::Message send(AccountSession& from, proto::Message message) {
        proto::SendMessageReq request;
        request.setMessage(message);
        auto sending = from.client().sendMessage(request);
        return runTask(std::move(sending)).message();
    }

    proto::Message sendText(AccountSession& from, const QString& dialogId, const QString& body) {
        proto::Message message;
        message.setDialogId(dialogId);
        message.setContent(notifierTextContent(body));
        return send(from, message);
    }

    // The message reached alice's dialog (and so the notifier, which runs right after).
    void arrived(const QString& dialogId, std::int64_t messageId) {
        // The bloc is looked up without being created, so that waiting does not alter the dialog
        // state under test. An ASSERT in a helper returns from the helper alone; the test itself
        // goes on after a timeout.
        ASSERT_TRUE(waitUntil([&] {
            auto* bloc = graph().dialogServices().dialogs.existingBloc(dialogId);
            return bloc && bloc->held(messageId).has_value();
        }));
        settle();
    }

    // Whatever the notifier posted has reached the server.
    void settle() {
        // A few rounds of the event loop let work queued by the arrival run, so that its bus call
        // is sent ahead of the ping below.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        // The ping goes out on the plug-in's own connection. D-Bus keeps the order of messages
        // between two peers, so once the reply is here, the server has received every call posted
        // before it. This is what gives the checks for "nothing was posted" their meaning.
        auto ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("GetCapabilities"));
        // If the server is not running, the call should fail at once instead of making the bus try
        // to start a service of that name.
        ping.setAutoStartService(false);
        // The fake server lives in this process and needs the event loop to answer. A plain
        // blocking call would hold the loop and wait for a reply that cannot come.
        QDBusConnection(kNotifierPluginBus).call(ping, QDBus::BlockWithGui);
        QCoreApplication::processEvents();
    }

    // The name as alice's client knows it, which is also what the notifier shows. An unknown user
    // gives an empty string, so an equality check against it proves little unless the name is
    // known to be non-empty.
    QString nicknameOf(const char* username) {
        const auto* user = graph().services().get<UserService>().user(uidOf(username));
        return user ? user->nickname() : QString();
    }

    static inline orvane::test::PrivateSessionBus* bus = nullptr;
    orvane::test::FakeNotificationServer server;
    // Both pairs are declared before the objects that use them and are therefore destroyed after
    // them.
    vexo::MessengerPair hostSide;
    vexo::MessengerPair noHost;
    std::shared_ptr<orvane::NotificationsPlugin> plugin;
    std::unique_ptr<vexo::XNotifications> notifications;
    std::unique_ptr<vexo::XNotifications> silent;
    std::unique_ptr<test::SecondClient> bob;
    FakePushHost host;
    std::unique_ptr<AccountPeople> people;
    std::unique_ptr<MessageNotifier> notifier;
};

TEST_F(NotifierE2eTest, AMessageInABackgroundChatIsPostedAndAClickOpensThatChat) {
    startNotifier();
    const QString chat = directDialogOf("alice", "bob");
    const auto sent = sendText(bob->graph(), chat, QStringLiteral("Tea at five"));
    arrived(chat, sent.messageId());
    ASSERT_TRUE(waitUntil([&] { return !server.shown.empty(); }));
    // The wait above ends at the first notification; settling once more gives a second one time to
    // show up before the count is checked.
    settle();
    ASSERT_EQ(server.shown.size(), 1u);
    const auto shown = server.shown[0];
    EXPECT_EQ(shown.summary, nicknameOf("bob"));
    EXPECT_EQ(shown.body, QStringLiteral("Tea at five"));
    EXPECT_EQ(shown.hints.value("sound-name").toString(), QStringLiteral("message-new-instant"));
    EXPECT_TRUE(host.banners.empty());

    server.click(shown.id);
    ASSERT_TRUE(waitUntil([&] { return !host.opened.empty(); }));
    // The click comes back as a signal carrying just the notification's id, so chat and message
    // have to be recovered from what was posted.
    EXPECT_EQ(host.opened[0].first, chat);
    EXPECT_EQ(host.opened[0].second, std::optional<std::int64_t>(sent.messageId()));
}

TEST_F(NotifierE2eTest, TheChatOnTopOfAFocusedWindowGivesNothingAnotherChatABanner) {
    startNotifier();
    const QString chat = directDialogOf("alice", "bob");
    session().appFocused().setValue(true);
    host.topChat = chat;
    const auto looked = sendText(bob->graph(), chat, QStringLiteral("You see this"));
    arrived(chat, looked.messageId());
    // Arrival has settled by now, so an empty list means a decision not to announce and not a
    // banner that is still on its way.
    EXPECT_TRUE(host.banners.empty());

    host.topChat = QStringLiteral("another chat");
    const auto elsewhere = sendText(bob->graph(), chat, QStringLiteral("Banner please"));
    arrived(chat, elsewhere.messageId());
    ASSERT_EQ(host.banners.size(), 1u);
    EXPECT_EQ(host.banners[0].dialogId, chat);
    EXPECT_EQ(host.banners[0].title, nicknameOf("bob"));
    EXPECT_EQ(host.banners[0].body, QStringLiteral("Banner please"));
    EXPECT_FALSE(host.banners[0].senderName.has_value()) << "one-to-one: the title names bob";
    // A tap on the banner has to lead to the same place as a click on a system notification: the
    // chat, at the message announced.
    host.banners[0].onTap();
    EXPECT_EQ(host.opened.back().second, std::optional<std::int64_t>(elsewhere.messageId()));

    // Unfocused, even the chat on top is posted.
    session().appFocused().setValue(false);
    host.topChat = chat;
    const auto away = sendText(bob->graph(), chat, QStringLiteral("Are you there?"));
    arrived(chat, away.messageId());
    ASSERT_TRUE(waitUntil([&] { return !server.shown.empty(); }));
    // One in total over three messages: neither of the two that arrived while the window was
    // focused went to the server. The banner count below is likewise unchanged by the third.
    EXPECT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(host.banners.size(), 1u);
}

TEST_F(NotifierE2eTest, OwnMessagesAreNeverAnnounced) {
    startNotifier();
    const QString chat = directDialogOf("alice", "bob");
    const auto mine = sendText(graph(), chat, QStringLiteral("From me"));
    // Without waiting for the message to arrive, the empty lists below would hold trivially.
    arrived(chat, mine.messageId());
    EXPECT_TRUE(server.shown.empty());
    EXPECT_TRUE(host.banners.empty());
}

TEST_F(NotifierE2eTest, AnEditUpdatesThePostedNotificationAndADeletionWithdrawsIt) {
    startNotifier();
    const QString chat = directDialogOf("alice", "bob");
    const auto sent = sendText(bob->graph(), chat, QStringLiteral("Tea at five"));
    arrived(chat, sent.messageId());
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));
    // Kept from the first post, as both the update and the withdrawal have to name this id.
    const uint posted = server.shown[0].id;

    // An edit is itself a message, of its own type, that names the one it changes; the notifier
    // has to trace it back to the original's notification.
    proto::Message edit;
    edit.setDialogId(chat);
    edit.setType(proto::MessageType::edit);
    edit.setEditMessageId(sent.messageId());
    edit.setContent(notifierTextContent(QStringLiteral("Tea at six")));
    send(bob->graph(), edit);
    // The fake records each post, replacements included, so two entries do not mean two
    // notifications on screen. The second entry has to carry the first one's id.
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 2; }));
    EXPECT_EQ(server.shown[1].replaces, posted);
    EXPECT_EQ(server.shown[1].id, posted) << "updated in place, not a second notification";
    EXPECT_EQ(server.shown[1].body, QStringLiteral("Tea at six"));
    EXPECT_TRUE(server.shown[1].hints.value("suppress-sound").toBool()) << "an edit is quiet";

    runTask(bob->graph().dialogServices().dialogs.blocFor(chat).deleteMessages({sent.messageId()},
                                                                               true));
    ASSERT_TRUE(waitUntil([&] { return !server.closed.empty(); }));
    EXPECT_EQ(server.closed, (std::vector<uint>{posted}));
    EXPECT_TRUE(server.onScreen().empty());
    // Still two: the deletion closes the notification and posts nothing in its place.
    EXPECT_EQ(server.shown.size(), 2u);
}

TEST_F(NotifierE2eTest, AGroupMessageNamesTheGroupAndTheSender) {
    startNotifier();
    auto created = runTask(bob->graph().services().get<GroupsService>().createGroup(
        QStringLiteral("Book Club"), {uidOf("alice")}));
    ASSERT_TRUE(created.has_value());
    const std::int64_t gid = created->gid();
    // A group's dialog id is "G-" followed by its gid, so group 17 has the dialog "G-17".
    const QString chat = QStringLiteral("G-%1").arg(gid);
    // Alice has to hold the group before the message is sent, because the title is built from the
    // group name her client knows.
    ASSERT_TRUE(waitUntil([&] { return graph().services().get<GroupsService>().group(gid); }));

    const auto sent = sendText(bob->graph(), chat, QStringLiteral("Chapter 3 tonight"));
    arrived(chat, sent.messageId());
    // Searched by body and not by position, so the check does not depend on whether creating the
    // group led to a notification too. The search is repeated on each call because the list may
    // have grown and moved.
    const auto postedFor = [&](const QString& body) {
        return std::find_if(server.shown.begin(), server.shown.end(),
                            [&](const auto& shown) { return shown.body == body; });
    };
    ASSERT_TRUE(waitUntil([&] { return postedFor("Chapter 3 tonight") != server.shown.end(); }));
    EXPECT_EQ(postedFor("Chapter 3 tonight")->summary,
              QStringLiteral("Book Club · %1").arg(nicknameOf("bob")));

    // No chat is set as the top one in this test, so a focused window gives a banner for this
    // message.
    session().appFocused().setValue(true);
    const auto again = sendText(bob->graph(), chat, QStringLiteral("Bring snacks"));
    arrived(chat, again.messageId());
    ASSERT_FALSE(host.banners.empty());
    const auto banner = host.banners.back();
    EXPECT_EQ(banner.body, QStringLiteral("Bring snacks"));
    EXPECT_EQ(banner.title, QStringLiteral("Book Club · %1").arg(nicknameOf("bob")));
    // The title joins both names for display, while the banner also carries them apart. The avatar
    // is the group's and not the sender's, unlike the uid above it.
    EXPECT_EQ(banner.chatName, QStringLiteral("Book Club"));
    EXPECT_EQ(banner.senderName, nicknameOf("bob"));
    EXPECT_EQ(banner.senderUid, std::optional<std::int64_t>(uidOf("bob")));
    EXPECT_EQ(banner.avatarId, std::optional<std::int64_t>(gid));
}

TEST_F(NotifierE2eTest, MarkupInANameArrivesEscapedAndDoNotDisturbSilencesTheSound) {
    startNotifier();
    // A copy is renamed and put back in alice's cache alone; the service still has the old
    // nickname. This has to happen before bob writes, as the title is made when the message
    // arrives.
    proto::User renamed = *graph().services().get<UserService>().user(uidOf("bob"));
    renamed.setNickname(QStringLiteral("<b>x</b>"));
    graph().services().get<UserService>().cacheUser(renamed);
    proto::SharedPreference dnd;
    dnd.setCategory(kNotificationPrefsCategory);
    dnd.setKey(kDoNotDisturbKey);
    dnd.setValue(QStringLiteral("true"));
    dnd.setLastUpdated(1);
    // Written directly into the service's memory, without a request. The notifier reads the
    // preference when a message comes, so it takes effect although the notifier is already
    // running.
    graph().services().get<PreferencesService>().write(dnd);

    const QString chat = directDialogOf("alice", "bob");
    const auto sent = sendText(bob->graph(), chat, QStringLiteral("<i>hi</i>"));
    arrived(chat, sent.messageId());
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));
    // Notification servers may interpret markup, so each angle bracket is replaced: "<b>" becomes
    // "&lt;b&gt;" and is shown as typed.
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("&lt;i&gt;hi&lt;/i&gt;"));
    // Do-not-disturb does not hold the notification back. It is posted with the sound suppressed,
    // and no sound is named that a server could play regardless.
    EXPECT_TRUE(server.shown[0].hints.value("suppress-sound").toBool());
    EXPECT_FALSE(server.shown[0].hints.contains("sound-name"));
}

// The production wiring, posting through the plug-in.
class NotifierWiringE2eTest : public NotifierE2eTest {
protected:
    // The notifier under test is the one the wiring makes. Tests of this fixture do not call
    // startNotifier(), since a second notifier on the same server would post each message twice.
    void wire(AccountSession& graph) override { wireAccountServicesWith(graph, *notifications); }
};

TEST_F(NotifierWiringE2eTest, BobWritesWhileAlicesWindowIsUnfocusedAndTheServerIsCalledOnce) {
    const QString chat = directDialogOf("alice", "bob");
    const auto sent = sendText(bob->graph(), chat, QStringLiteral("Lunch at noon?"));
    arrived(chat, sent.messageId());
    ASSERT_TRUE(waitUntil([&] { return !server.shown.empty(); }));
    settle();
    ASSERT_EQ(server.shown.size(), 1u) << "called once";
    EXPECT_EQ(server.shown[0].summary, nicknameOf("bob"));
    // Guards the comparison above, which would also hold if the name were unknown and both sides
    // were empty.
    EXPECT_FALSE(nicknameOf("bob").isEmpty());
    EXPECT_EQ(server.shown[0].body, QStringLiteral("Lunch at noon?"));
    EXPECT_EQ(server.shown[0].appName, QStringLiteral("Tovik"));
    EXPECT_TRUE(PushService::registrationLogged());
    // The wiring has to register for push without turning it on; notifications here come from the
    // running client.
    EXPECT_FALSE(runTask(graph().services().get<PushService>().isPushEnabled()));
}

} // namespace TOVIK_UNITY_ID
} // namespace
