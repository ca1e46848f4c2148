// The state behind the commands: what is stored (and what never is), persistence, the request
// log, seeds, contacts, preferences and file instructions.

#include "tests/tools/gateway-sim/sim_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <mutex>

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

// Adds nothing to the fixture. The subclass gives these tests their own suite name.
class StateTest : public SimTest {};

TEST_F(StateTest, PasswordsAndTokensNeverReachTheDatabaseInClear) {
    QTemporaryDir folder;
    auto opts = options();
    opts.databasePath = folder.filePath(QStringLiteral("state.db"));
    startSim(opts);
    auto client = RawClient::overTcp(sim->tcpPort());
    client->connectGreeting();
    wire::RegisterReq request;
    request.set_username("zed");
    request.set_password("Sesame4711");
    request.set_nickname("Zed");
    const auto registered = client->ok<wire::RegisterResp>(cmd::registerUser, request);
    client.reset();
    // The client goes first, then the simulator, so the file is read only after its writer has
    // shut down.
    sim.reset();

    QFile file(opts.databasePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Finding the user name shows that the account really is in these bytes. Without that, the two
    // negative checks below would also pass on an empty or wrong file.
    EXPECT_TRUE(stored.contains("zed"));
    EXPECT_FALSE(stored.contains("Sesame4711"));
    EXPECT_FALSE(stored.contains(QByteArray::fromStdString(registered.token())));

    // The state outlives the process: the account signs in again from the same file.
    opts.seedJson.clear();
    // The seed has no user "zed", so this sign-in can succeed only through what the first run
    // stored. The equal uid shows that it is the same account and not a new one.
    startSim(opts);
    auto again = RawClient::overTcp(sim->tcpPort());
    EXPECT_EQ(again->signIn(QStringLiteral("zed"), QStringLiteral("Sesame4711")),
              registered.user().uid());
}

// Guards the pointer below and the list it points to, since Qt calls a message handler on
// whichever thread logs.
std::mutex logMutex;
// Null means that messages are dropped. The list belongs to the running test, which must clear
// this pointer before the list goes out of scope.
QStringList* capturedLog = nullptr;

// qInstallMessageHandler takes a plain function pointer, which rules out a capturing lambda, so
// the target list is reached through the globals above.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(logMutex);
    if (capturedLog) {
        capturedLog->append(message);
    }
}

TEST_F(StateTest, RequestLogNamesCommandStatusAndLatencyButNoSecrets) {
    QStringList lines;
    {
        // The target is set before the handler is installed, so the first captured line already
        // has somewhere to go.
        std::lock_guard lock(logMutex);
        capturedLog = &lines;
    }
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    auto opts = options();
    opts.logRequests = true;
    startSim(opts);
    auto client = RawClient::overTcp(sim->tcpPort());
    client->signIn(QStringLiteral("ann"), QStringLiteral("ann12345"));
    wire::LoginReq wrong;
    wrong.set_username("ann");
    wrong.set_password("Wrong9876");
    client->call(cmd::login, wrong);
    client.reset();
    // The simulator stops while the handler is still installed, so lines logged during shutdown
    // are checked for secrets too.
    sim.reset();
    qInstallMessageHandler(previous);
    // The lock is declared after the list and so released before the list is destroyed. A late
    // call of capture then finds the null pointer and not a dead list.
    std::lock_guard lock(logMutex);
    capturedLog = nullptr;

    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("login(22)")));
    EXPECT_TRUE(all.contains(QStringLiteral("status=1000")));
    EXPECT_TRUE(all.contains(QStringLiteral("latency=")));
    // Both the password that signs in and the one that does not match are looked for, as a log of
    // failed requests could reveal a password just as well.
    EXPECT_FALSE(all.contains(QStringLiteral("ann12345")));
    EXPECT_FALSE(all.contains(QStringLiteral("Wrong9876")));
}

TEST_F(StateTest, DemoSeedGivesAUsableAccount) {
    auto opts = options();
    opts.seedJson.clear();
    // The macro has to expand to a string literal, because QStringLiteral accepts nothing else.
    opts.seedFile = QStringLiteral(GWSIM_DEMO_SEED);
    startSim(opts);
    auto alice = RawClient::overTcp(sim->tcpPort());
    alice->signIn(QStringLiteral("alice"), QStringLiteral("alice123"));
    const auto dialogs = alice->ok<wire::ListDialogsResp>(cmd::listDialogs, wire::ListDialogsReq{});
    // A lower bound, so the demo seed may gain dialogs without breaking the test. The groups,
    // contacts and bot commands below are exact and must be changed together with the seed.
    EXPECT_GE(dialogs.dialogs_size(), 4);
    const auto groups = alice->ok<wire::ListGroupsResp>(cmd::listGroups, wire::ListGroupsReq{});
    // An assertion and not an expectation, since the next line reads element 0 and must not run on
    // an empty list.
    ASSERT_EQ(groups.groups_size(), 1);
    EXPECT_EQ(groups.groups(0).name(), "Tea Room");
    const auto contacts =
        alice->ok<wire::ListContactsResp>(cmd::listContacts, wire::ListContactsReq{});
    EXPECT_EQ(contacts.contacts_size(), 3);
    wire::ListBotCommandsReq bot;
    // The simulator hands out the uids, so the bot is looked up by name.
    bot.set_uid(sim->uidOf(QStringLiteral("helper")));
    const auto commands = alice->ok<wire::ListBotCommandsResp>(cmd::botCommands, bot);
    ASSERT_EQ(commands.bot_commands_size(), 3);
    EXPECT_EQ(commands.bot_commands(0).cmd(), "start");
}

// The cases are text that is not JSON, a user without a password, a contact pair naming the
// undeclared user "ghost", and a user of type "robot". In each of them start must throw and not
// come up with part of the data.
TEST_F(StateTest, MalformedSeedsDoNotStart) {
    for (const char* seed :
         {"not json", R"({"users": [{"username": "x"}]})",
          R"({"users": [{"username": "a", "password": "a1b2c3"}], "contacts": [["a", "ghost"]]})",
          R"({"users": [{"username": "a", "password": "p", "type": "robot"}]})"}) {
        // Adds the seed text to a failure message, so it is clear which case of the loop failed.
        SCOPED_TRACE(seed);
        auto opts = options();
        opts.seedJson = seed;
        EXPECT_THROW(GatewaySim::start(opts), std::runtime_error);
    }
}

// The seed makes only ann and ben contacts, so adding cat creates a new pair. Cat sends no
// request, yet must receive the contact and a greeting message.
TEST_F(StateTest, ContactsAreMutualAndSayHello) {
    startSim();
    int annUid = 0;
    int catUid = 0;
    auto ann = signedIn(QStringLiteral("ann"), &annUid);
    auto cat = signedIn(QStringLiteral("cat"), &catUid);
    wire::AddContactReq add;
    add.set_uid(catUid);
    const auto contact = ann->ok<wire::AddContactResp>(cmd::addContact, add).contact();
    EXPECT_EQ(contact.user().username(), "cat");
    EXPECT_FALSE(contact.deleted());
    const auto told = cat->notification<wire::ContactUpdatedNotif>(notif::contactUpdated);
    EXPECT_EQ(told.contact().user().uid(), annUid);
    const auto hello = cat->notification<wire::MessageCreatedNotif>(notif::messageCreated);
    // The content of this message is a serialised SystemMessage and not the wire::Content that
    // textOf expects, so it is parsed by hand.
    wire::SystemMessage system;
    system.ParseFromString(hello.messages(0).content());
    EXPECT_TRUE(system.has_contact_added());

    add.set_uid(annUid);
    EXPECT_EQ(ann->call(cmd::addContact, add).code, 404); // oneself
    // A uid that belongs to nobody gets the same 404 as one's own.
    add.set_uid(9999);
    EXPECT_EQ(ann->call(cmd::addContact, add).code, 404);

    wire::SearchUserReq search;
    search.set_query("cat");
    EXPECT_EQ(ann->ok<wire::SearchUserResp>(cmd::searchUser, search).user().uid(), catUid);
    // A search without a match is a successful answer with the user left unset, not an error
    // status, which is why ok is used here as well.
    search.set_query("nobody");
    EXPECT_FALSE(ann->ok<wire::SearchUserResp>(cmd::searchUser, search).has_user());

    wire::UpdateUserReq rename;
    rename.set_nickname("Kitty");
    EXPECT_EQ(cat->ok<wire::UpdateUserResp>(cmd::updateUser, rename).user().nickname(), "Kitty");
    // Ann made no request for this: the rename by cat reaches her as a notification.
    EXPECT_EQ(ann->notification<wire::UserUpdatedNotif>(notif::userUpdated).user().nickname(),
              "Kitty");
}

// Two sessions of the same user: what one changes, the other must be told of without asking.
TEST_F(StateTest, PreferencesSyncAcrossSessions) {
    startSim();
    auto phone = signedIn(QStringLiteral("ann"));
    auto desk = signedIn(QStringLiteral("ann"));
    wire::UpdateSharedPreferenceReq update;
    update.mutable_pref()->set_category("folder");
    update.mutable_pref()->set_key("work");
    update.mutable_pref()->set_value("[1,2]");
    const auto stored = phone->ok<wire::UpdateSharedPreferenceResp>(cmd::updatePref, update);
    EXPECT_GT(stored.pref().last_updated(), 0);
    EXPECT_EQ(
        desk->notification<wire::SharedPreferenceUpdatedNotif>(notif::prefUpdated).pref().value(),
        "[1,2]");

    // Category and key are enough to name a preference, so the removal carries no value. It comes
    // from the other session than the one that wrote it.
    wire::DeleteSharedPreferenceReq remove;
    remove.mutable_pref()->set_category("folder");
    remove.mutable_pref()->set_key("work");
    EXPECT_EQ(desk->call(cmd::deletePref, remove).code, 0);
    const auto listed = phone->ok<wire::ListSharedPreferencesResp>(
        cmd::listPrefs, wire::ListSharedPreferencesReq{});
    // A deleted preference stays in the list as an entry marked deleted, so the size is 1 and not
    // 0.
    ASSERT_EQ(listed.prefs_size(), 1);
    EXPECT_TRUE(listed.prefs(0).deleted());
    // The list offset lies beyond the stamp of the first write, so the deletion counts as a newer
    // change than the update.
    EXPECT_GT(listed.offset(), stored.pref().last_updated());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
