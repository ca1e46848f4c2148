/*
 * Checks how the device database stores the sign-in, the server configuration, local preferences
 * and the marks of retired accounts. A sign-in is split in two: a row in auth_state holds the uid
 * and the activated flag, and the credential store holds the token, so a read must join both and
 * finds nobody if the token is missing. Many tests bring the two halves out of step by editing the
 * row or the keyring directly, then look at what a read returns and what it changes.
 */
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "tests/support/fake_time.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace tovik::db;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The keyring must be declared before device, which is opened with it. Members are destroyed in
// reverse order, so the keyring also outlives the database object.
class DeviceDbTest : public ::testing::Test {
protected:
    tovik::test::TempDataRoot root;
    tovik::test::FakeTime time;
    tovik::test::MemoryCredentialStore keyring;
    std::unique_ptr<DeviceDb> device = runTask(DeviceDb::openAt(root.dataHome(), keyring));
};

TEST_F(DeviceDbTest, FreshInstallHasNothingSaved) {
    EXPECT_EQ(device->connection().userVersion(), 1);
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
    EXPECT_FALSE(device->readServerConfig().has_value());
    EXPECT_FALSE(device->getLocalPref(QStringLiteral("ui_locale")).has_value());
}

TEST_F(DeviceDbTest, TheTokenLivesInTheCredentialStoreNotInTheRow) {
    runTask(device->writeAuth(42, QStringLiteral("s3cret"), true));
    EXPECT_EQ(runTask(device->readAuth()), (AuthState{42, QStringLiteral("s3cret"), true}));
    EXPECT_EQ(keyring.items.value(QStringLiteral("auth_token")), QStringLiteral("s3cret"));
    const auto row =
        device->connection().query(QStringLiteral("SELECT token, saved_at FROM auth_state"));
    EXPECT_EQ(row.front().text(QStringLiteral("token")), QString());
    // The saved time is in milliseconds since the epoch. It can be compared exactly because the
    // test controls the clock.
    EXPECT_EQ(row.front().integer(QStringLiteral("saved_at")), time.now().toMSecsSinceEpoch());
}

TEST_F(DeviceDbTest, ARefusedTokenWriteLeavesNoSignIn) {
    keyring.available = false;
    EXPECT_THROW(runTask(device->writeAuth(42, QStringLiteral("s3cret"), false)),
                 std::runtime_error);
    // The store answers again before the read, so the empty result shows what the refused write
    // left behind and not merely a store that cannot be reached.
    keyring.available = true;
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
}

TEST_F(DeviceDbTest, ATokenLeftInTheRowMovesToTheCredentialStore) {
    // Writes a row with the token still in it, which writeAuth does not produce, to set up the
    // state that a read has to repair.
    device->connection().exec(QStringLiteral(
        "INSERT INTO auth_state (id, uid, token, activated) VALUES (1, 9, 'old-token', 0)"));
    EXPECT_EQ(runTask(device->readAuth()), (AuthState{9, QStringLiteral("old-token"), false}));
    EXPECT_EQ(keyring.items.value(QStringLiteral("auth_token")), QStringLiteral("old-token"));
    EXPECT_EQ(device->connection()
                  .query(QStringLiteral("SELECT token FROM auth_state"))
                  .front()
                  .text(QStringLiteral("token")),
              QString());
    // By now the row no longer holds the token, so this second read succeeds only if the first one
    // really stored it in the keyring.
    EXPECT_EQ(runTask(device->readAuth()), (AuthState{9, QStringLiteral("old-token"), false}));
}

TEST_F(DeviceDbTest, ARowWithoutAStoredTokenMeansNobodyIsSignedIn) {
    runTask(device->writeAuth(5, QStringLiteral("t"), true));
    // The row with uid 5 is still there, but without a token it must not count as a sign-in.
    keyring.items.clear();
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
}

TEST_F(DeviceDbTest, ClearAuthRetiresTheAccount) {
    runTask(device->writeAuth(42, QStringLiteral("t"), true));
    runTask(device->clearAuth(42));
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
    EXPECT_FALSE(keyring.items.contains(QStringLiteral("auth_token")));
    // The mark is an ordinary preference whose key ends in the uid. retiredAccounts gets the
    // number back from that key, so 42 here becomes the list with 42 below.
    EXPECT_EQ(device->getLocalPref(QStringLiteral("retired_account:42")), QStringLiteral("1"));
    EXPECT_EQ(device->retiredAccounts(), std::vector<std::int64_t>{42});
    device->clearRetired(42);
    EXPECT_TRUE(device->retiredAccounts().empty());
}

TEST_F(DeviceDbTest, RetiredMarksMatchCaseSensitivelyAndRejectBadSuffixes) {
    // SQLite's LIKE ignores the case of ASCII letters by default, so a plain LIKE search for the
    // prefix would wrongly pick up this key.
    device->setLocalPref(QStringLiteral("Retired_account:5"), QStringLiteral("1"));
    EXPECT_TRUE(device->retiredAccounts().empty());
    device->setLocalPref(QStringLiteral("retired_account:x"), QStringLiteral("1"));
    // A suffix that is not a number makes the whole call throw; the entry is not skipped.
    EXPECT_THROW(device->retiredAccounts(), std::invalid_argument);
}

TEST_F(DeviceDbTest, ServerConfigAndPreferencesKeepOneRowEach) {
    device->writeServerConfig(QByteArray("\x01\x02", 2), 3);
    // The second write replaces the bytes as well as the version, so the read must not return a
    // mix of both calls.
    device->writeServerConfig(QByteArray("\x07", 1), 4);
    const auto config = device->readServerConfig();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->bytes, QByteArray("\x07", 1));
    EXPECT_EQ(config->version, 4);
    device->setLocalPref(QStringLiteral("ui_appearance"), QStringLiteral("dark"));
    device->setLocalPref(QStringLiteral("ui_appearance"), QStringLiteral("light"));
    EXPECT_EQ(device->getLocalPref(QStringLiteral("ui_appearance")), QStringLiteral("light"));
}

TEST_F(DeviceDbTest, ReadOnlyOpenNeitherMovesTokensNorAcceptsOtherVersions) {
    device->connection().exec(QStringLiteral(
        "INSERT INTO auth_state (id, uid, token, activated) VALUES (1, 9, 'old', 1)"));
    auto reader = runTask(DeviceDb::openReadOnly(keyring, root.dataHome()));
    // The read-only reader still accepts a token from the row, but unlike the read in the
    // migration test above it leaves the token there and the keyring empty.
    EXPECT_EQ(runTask(reader->readAuth()), (AuthState{9, QStringLiteral("old"), true}));
    EXPECT_TRUE(keyring.items.isEmpty());

    // The version is changed through the connection that can write. The read-only open then
    // refuses the file, because it accepts no version but its own.
    device->connection().setUserVersion(2);
    EXPECT_THROW(runTask(DeviceDb::openReadOnly(keyring, root.dataHome())), ReadOnlyDbException);
    // A newer device database is used as it is by the read-write open.
    device->close();
    auto reopened = runTask(DeviceDb::openAt(root.dataHome(), keyring));
    EXPECT_EQ(reopened->connection().userVersion(), 2);
}

TEST_F(DeviceDbTest, TheStoredSignInTakesItsTokenOnlyFromTheCredentialStore) {
    device->connection().exec(QStringLiteral(
        "INSERT INTO auth_state (id, uid, token, activated) VALUES (1, 9, 'old', 1)"));
    // Opened read-only beside the fixture's own connection, so what readStoredAuth returns can be
    // compared with a row that stays as it is.
    auto reader = runTask(DeviceDb::openReadOnly(keyring, root.dataHome()));
    // A token left in the row is neither read nor moved.
    EXPECT_FALSE(runTask(reader->readStoredAuth()).has_value());
    EXPECT_TRUE(keyring.items.isEmpty());

    // An entry with an empty token counts the same as no entry: nobody is signed in.
    keyring.items.insert(QStringLiteral("auth_token"), QString());
    EXPECT_FALSE(runTask(reader->readStoredAuth()).has_value());
    keyring.items.insert(QStringLiteral("auth_token"), QStringLiteral("fresh"));
    // The uid and the flag come from the row and the token from the keyring. The row's own token,
    // still 'old', is neither used nor overwritten.
    EXPECT_EQ(runTask(reader->readStoredAuth()), (AuthState{9, QStringLiteral("fresh"), true}));
    EXPECT_EQ(reader->connection()
                  .query(QStringLiteral("SELECT token FROM auth_state"))
                  .front()
                  .text(QStringLiteral("token")),
              QStringLiteral("old"));

    keyring.available = false;
    // A store that does not answer is an error and not an empty result, so a caller can tell it
    // apart from nobody being signed in.
    EXPECT_THROW(runTask(reader->readStoredAuth()), std::runtime_error);
}

} // namespace TOVIK_UNITY_ID
} // namespace
