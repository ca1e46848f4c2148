// The shared preferences of a signed-in client against the simulator: the sweep at every
// catch-up, setting and deleting through the service, notifications from the user's other
// devices, and the mirror in the account database.

#include "app/core/db/local_db.h"
#include "app/core/prefs/preferences_service.h"
#include "app/net/rpc_exceptions.h"
#include "app/shell/account_wiring.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"

#include <optional>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

const QString kNotifications = QStringLiteral("notifications");
const QString kDnd = QStringLiteral("dnd");

// Key under which the simulator counts and faults the list request of a sweep. Signing in has
// already swept, so tests compare with a count taken beforehand instead of an absolute number.
constexpr std::uint16_t kListPreferences = 131;

// Sets just the fields such a record carries: a deletion has no value at all, and a live record
// leaves the deleted flag absent instead of storing false.
proto::SharedPreference record(const QString& category, const QString& key, const QString& value,
                               std::int64_t stamp, bool deleted = false) {
    proto::SharedPreference pref;
    pref.setCategory(category);
    pref.setKey(key);
    if (!deleted) {
        pref.setValue(value);
    }
    pref.setLastUpdated(stamp);
    if (deleted) {
        pref.setDeleted(true);
    }
    return pref;
}

// Scans the whole table, bypassing the service's memory, so a test can compare the two. Deletion
// records are rows like the others and are returned as well; nullopt means there is no row, so
// callers that care must also look at deleted().
std::optional<proto::SharedPreference> storedRow(db::LocalDb& db, const QString& category,
                                                 const QString& key) {
    for (auto& pref : db.getSharedPreferences()) {
        if (pref.category() == category && pref.key() == key) {
            return pref;
        }
    }
    return std::nullopt;
}

void wireProduction(AccountSession& graph) {
    wireAccountServices(graph);
}

// Each test starts after the first sweep has completed. Without that wait, a test that counts list
// requests or starts its own refresh could meet the sweep begun by signing in.
class PreferencesE2eTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        start(wireProduction);
        signIn("alice", "alice123");
        ASSERT_TRUE(waitUntil([&] { return prefs().loaded(); }));
    }

    // Looked up on each call and not kept, because a restart brings up a new service whose
    // loaded() is false again.
    PreferencesService& prefs() { return graph().services().get<PreferencesService>(); }
    db::LocalDb& db() { return graph().db(); }

    // Goes through the asynchronous getter, which hides deletions and sweeps first if no sweep has
    // completed. Tests that want the raw record, deletions included, use held() instead.
    std::optional<QString> get(const QString& category, const QString& key) {
        return runTask(prefs().get(category, key));
    }
};

TEST_F(PreferencesE2eTest, ASetValueIsHeldAndStoredWithTheStampOfTheService) {
    int changes = 0;
    prefs().addListener([&] { ++changes; });
    runTask(prefs().set(kNotifications, kDnd, QStringLiteral("true")));

    EXPECT_EQ(get(kNotifications, kDnd), QStringLiteral("true"));
    // A lower bound, since the number of notifications for one set is not part of what is tested.
    EXPECT_GE(changes, 1);
    const auto row = storedRow(db(), kNotifications, kDnd);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(), QStringLiteral("true"));
    // The test passes no stamp to set(), so a positive one shows that the row took the stamp the
    // service answered with.
    EXPECT_GT(row->lastUpdated(), 0);
    EXPECT_FALSE(row->deleted());

    runTask(prefs().set(kNotifications, kDnd, QStringLiteral("false")));
    EXPECT_EQ(get(kNotifications, kDnd), QStringLiteral("false"));
    // The second set has to overwrite the row under the same category and key; storedRow returns
    // the first match, so a row appended behind the old one would still read "true".
    EXPECT_EQ(storedRow(db(), kNotifications, kDnd)->value(), QStringLiteral("false"));
}

TEST_F(PreferencesE2eTest, ADeletedValueStaysAsAHiddenDeletionRecordWhileTheServiceListsIt) {
    runTask(prefs().set(kNotifications, kDnd, QStringLiteral("true")));
    runTask(prefs().remove(kNotifications, kDnd));

    // The same deletion seen from each side: get() and category() hide it, while held() and the
    // table keep the record. The record has to stay because its stamp is what a late, older live
    // value is compared with.
    EXPECT_EQ(get(kNotifications, kDnd), std::nullopt);
    EXPECT_TRUE(prefs().category(kNotifications).empty());
    ASSERT_NE(prefs().held(kNotifications, kDnd), nullptr);
    EXPECT_TRUE(prefs().held(kNotifications, kDnd)->deleted());
    ASSERT_TRUE(storedRow(db(), kNotifications, kDnd));
    EXPECT_TRUE(storedRow(db(), kNotifications, kDnd)->deleted());

    // The service still lists the deletion, so the sweep keeps it.
    runTask(prefs().refresh());
    ASSERT_NE(prefs().held(kNotifications, kDnd), nullptr);
    EXPECT_TRUE(prefs().held(kNotifications, kDnd)->deleted());
    EXPECT_EQ(get(kNotifications, kDnd), std::nullopt);
}

TEST_F(PreferencesE2eTest, TheUsersOtherDeviceSeesSetsAndDeletionsByNotification) {
    // A second client of the same account with its own graph, so a change can reach the first one
    // through the simulator's notification.
    test::SecondClient other(*sim, *configs, wireProduction);
    other.signIn("alice", "alice123");
    auto& otherPrefs = other.graph().services().get<PreferencesService>();
    ASSERT_TRUE(waitUntil([&] { return otherPrefs.loaded(); }));

    runTask(otherPrefs.set(kNotifications, kDnd, QStringLiteral("true")));
    // The notification arrives in its own time, so the condition is polled. The record is fetched
    // anew on each try because a pointer from an earlier try could refer to a record that has
    // since been replaced.
    ASSERT_TRUE(waitUntil([&] {
        const auto* held = prefs().held(kNotifications, kDnd);
        return held && held->value() == QStringLiteral("true");
    }));
    EXPECT_TRUE(storedRow(db(), kNotifications, kDnd));

    runTask(otherPrefs.remove(kNotifications, kDnd));
    ASSERT_TRUE(waitUntil([&] {
        const auto* held = prefs().held(kNotifications, kDnd);
        return held && held->deleted();
    }));
    EXPECT_EQ(get(kNotifications, kDnd), std::nullopt);

    // Deleting what was never set announces nothing: no empty value appears elsewhere.
    const QString ghost = QStringLiteral("ghost");
    runTask(otherPrefs.remove(kNotifications, ghost));
    // This set acts as a fence. The held record is a deletion at this point, so seeing it live
    // again proves that this later change has arrived, and an announcement for the ghost key sent
    // before it would have arrived too. Checking for the ghost right after its removal could pass
    // merely by being early.
    runTask(otherPrefs.set(kNotifications, kDnd, QStringLiteral("false")));
    ASSERT_TRUE(waitUntil([&] {
        const auto* held = prefs().held(kNotifications, kDnd);
        return held && !held->deleted();
    }));
    EXPECT_EQ(prefs().held(kNotifications, ghost), nullptr);
}

TEST_F(PreferencesE2eTest, AStoredValueTheServiceNoLongerListsGoesAtTheNextSweep) {
    // Written straight to the table and then hydrated, so the client holds a record that the
    // simulator has no knowledge of, as after a change missed while offline.
    db().upsertSharedPreference(
        record(kNotifications, QStringLiteral("old"), QStringLiteral("x"), 1));
    prefs().hydrateFromDb();
    ASSERT_NE(prefs().held(kNotifications, QStringLiteral("old")), nullptr);

    runTask(prefs().refresh());
    // Both copies have to go: a row left in the table would come back into memory at the next
    // hydration.
    EXPECT_EQ(prefs().held(kNotifications, QStringLiteral("old")), nullptr);
    EXPECT_FALSE(storedRow(db(), kNotifications, QStringLiteral("old")));
}

TEST_F(PreferencesE2eTest, ARecordWrittenWhileASweepRunsSurvivesThatSweepOnly) {
    const QString key = QStringLiteral("fresh");
    // The task is started here but not run to its end, which leaves room for the write below to
    // land in the middle of the sweep.
    auto sweeping = prefs().refresh();
    // Arrives while the sweep waits for its page; the service does not list it.
    prefs().write(record(kNotifications, key, QStringLiteral("1"), 1'000'000'000'000'000));
    runTask(std::move(sweeping));
    // The page the sweep receives does not list this key. Removing everything unlisted would
    // therefore lose a record that arrived after the sweep began, so records written during the
    // sweep are spared.
    ASSERT_NE(prefs().held(kNotifications, key), nullptr);
    EXPECT_TRUE(storedRow(db(), kNotifications, key));

    // Now the record was there before the sweep started, so being unlisted counts against it and
    // it is removed from memory and table.
    runTask(prefs().refresh());
    EXPECT_EQ(prefs().held(kNotifications, key), nullptr);
    EXPECT_FALSE(storedRow(db(), kNotifications, key));
}

TEST_F(PreferencesE2eTest, AConcurrentRefreshJoinsTheRunningSweep) {
    const int before = sim->requestCount(kListPreferences);
    // Both calls are made before either task is awaited, so the second finds the first still
    // running. Both are then run to the end, since the joined caller has to be completed as well,
    // and the count rises by one, not two.
    auto first = prefs().refresh();
    auto second = prefs().refresh();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(sim->requestCount(kListPreferences), before + 1);
}

// A higher stamp wins and a lower one loses. On a tie the incoming record wins, except that a live
// one does not replace a deletion. With a deletion held at 10, a live record at 10 is dropped and
// one at 11 brings the value back; with a live record held at 10, a deletion at 10 replaces it.
TEST_F(PreferencesE2eTest, AnIncomingRecordReplacesTheHeldOneUnlessItIsOlder) {
    struct Case {
        const char* name;
        bool heldDeleted;
        std::int64_t incomingStamp;
        bool incomingDeleted;
        bool replaces;
    };
    const Case cases[] = {
        {"older live vs live", false, 9, false, false},
        {"same stamp live vs live", false, 10, false, true},
        {"newer live vs live", false, 11, false, true},
        {"same stamp deletion vs live", false, 10, true, true},
        {"same stamp live vs deletion", true, 10, false, false},
        {"same stamp deletion vs deletion", true, 10, true, true},
        {"newer live vs deletion", true, 11, false, true},
        {"older deletion vs deletion", true, 9, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the key, so each case starts from an empty slot and is not
        // affected by the records of earlier ones.
        const QString key = QString::fromLatin1(c.name);
        prefs().write(record(kNotifications, key, QStringLiteral("held"), 10, c.heldDeleted));
        prefs().write(record(kNotifications, key, QStringLiteral("incoming"), c.incomingStamp,
                             c.incomingDeleted));
        ASSERT_NE(prefs().held(kNotifications, key), nullptr);
        // A copy: the getters of absent fields store their defaults.
        const proto::SharedPreference held = *prefs().held(kNotifications, key);
        const auto row = storedRow(db(), kNotifications, key);
        ASSERT_TRUE(row);
        EXPECT_EQ(*row, held) << "the table follows memory";
        // The stamp alone cannot decide. For "same stamp live vs live" both records have stamp 10
        // and neither is deleted, so just the value tells "incoming" from "held". An incoming
        // deletion carries no value, which is why the value is left out of the comparison there.
        const bool replaced = held.lastUpdated() == c.incomingStamp &&
                              held.deleted() == c.incomingDeleted &&
                              (c.incomingDeleted || held.value() == QStringLiteral("incoming"));
        EXPECT_EQ(replaced, c.replaces);
    }
}

TEST_F(PreferencesE2eTest, CategoryKeepsTheOrderKeysFirstCameInAndLeavesOutDeletions) {
    const QString category = QStringLiteral("test");
    // The keys are neither in alphabetical nor in reverse order, so a sorted result would not
    // match what is expected.
    for (const char* key : {"zeta", "alpha", "mid"}) {
        runTask(
            prefs().set(category, QString::fromLatin1(key), QString::fromLatin1(key).toUpper()));
    }
    runTask(prefs().remove(category, QStringLiteral("alpha")));
    using Entries = std::vector<PreferencesService::Entry>;
    EXPECT_EQ(prefs().category(category),
              (Entries{{QStringLiteral("zeta"), QStringLiteral("ZETA")},
                       {QStringLiteral("mid"), QStringLiteral("MID")}}));

    // Set again, it keeps the place its deletion record held.
    runTask(prefs().set(category, QStringLiteral("alpha"), QStringLiteral("again")));
    // The key returns between the other two and not at the end, so a deletion record has to keep
    // its slot in the order instead of being erased and inserted again.
    EXPECT_EQ(prefs().category(category),
              (Entries{{QStringLiteral("zeta"), QStringLiteral("ZETA")},
                       {QStringLiteral("alpha"), QStringLiteral("again")},
                       {QStringLiteral("mid"), QStringLiteral("MID")}}));
    EXPECT_TRUE(prefs().category(kNotifications).empty()) << "other categories stay apart";
}

TEST_F(PreferencesE2eTest, GetSweepsFirstOnlyUntilASweepHasCompleted) {
    runTask(prefs().set(kNotifications, kDnd, QStringLiteral("true")));
    // A second service on the same graph, which has not swept yet although the wired one has. Its
    // first get() has to ask the simulator, and its second must not.
    PreferencesService fresh(graph());
    ASSERT_FALSE(fresh.loaded());
    const int before = sim->requestCount(kListPreferences);

    EXPECT_EQ(runTask(fresh.get(kNotifications, kDnd)), QStringLiteral("true"));
    EXPECT_EQ(sim->requestCount(kListPreferences), before + 1);
    EXPECT_TRUE(fresh.loaded());
    EXPECT_EQ(runTask(fresh.get(kNotifications, kDnd)), QStringLiteral("true"));
    EXPECT_EQ(sim->requestCount(kListPreferences), before + 1) << "answered from memory";
}

TEST_F(PreferencesE2eTest, AFailedSweepPropagatesKeepsWhatItHadAndLeavesLoadedUnset) {
    PreferencesService fresh(graph());
    // The scripted fault is used up by one request, as the successful second call below shows.
    sim->faults().script(kListPreferences, {.status = 500});
    EXPECT_THROW(runTask(fresh.get(kNotifications, kDnd)), RpcServerException);
    EXPECT_FALSE(fresh.loaded());

    // The next call sweeps again.
    EXPECT_EQ(runTask(fresh.get(kNotifications, kDnd)), std::nullopt);
    EXPECT_TRUE(fresh.loaded());
}

TEST_F(PreferencesE2eTest, RefusedSetsAndDeletionsChangeNothing) {
    runTask(prefs().set(kNotifications, kDnd, QStringLiteral("true")));
    // Each fault is scripted directly before the call that has to meet it. The refused set asks
    // for "false" and the refused removal would hide the value, so "true" in both memory and table
    // at the end shows that neither was applied ahead of the answer.
    sim->faults().script(132, {.status = 500});
    EXPECT_THROW(runTask(prefs().set(kNotifications, kDnd, QStringLiteral("false"))),
                 RpcServerException);
    sim->faults().script(133, {.status = 500});
    EXPECT_THROW(runTask(prefs().remove(kNotifications, kDnd)), RpcServerException);
    EXPECT_EQ(get(kNotifications, kDnd), QStringLiteral("true"));
    EXPECT_EQ(storedRow(db(), kNotifications, kDnd)->value(), QStringLiteral("true"));
}

TEST_F(PreferencesE2eTest, ARestartShowsTheStoredValuesBeforeAnySweep) {
    runTask(prefs().set(kNotifications, kDnd, QStringLiteral("true")));
    restart(wireProduction);
    ASSERT_TRUE(runTask(session().restoreSession()));
    EXPECT_FALSE(prefs().loaded());
    // Read with held() on purpose: loaded() is still false, so get() would sweep first and the
    // value could then come from the simulator instead of the table.
    const auto* held = prefs().held(kNotifications, kDnd);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->value(), QStringLiteral("true"));

    // The catch-up after the handshake sweeps.
    auth().reauthInBackground();
    EXPECT_TRUE(waitUntil([&] { return prefs().loaded(); }));
}

} // namespace TOVIK_UNITY_ID
} // namespace
