/*
 * Exercises the recovery from failed boots: a strike count kept in a file, the reset of account
 * data that the third strike triggers, the log of the last error and the wipe of the device state.
 * Each reported failure raises the count, and a successful boot clears it. The reset removes
 * account databases and the sign-in but leaves device preferences alone. The tests look at the
 * files in a temporary data root, with a keyring in memory and a clock they control.
 */
#include "app/core/db/boot_recovery.h"
#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "tests/support/fake_time.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::readFile;
using tovik::test::runTask;
using tovik::test::writeFile;

namespace {
namespace TOVIK_UNITY_ID {

// The declaration order matters: recovery is built from dataRoot and keyring, and dataRoot from
// root, so each must come after what it needs.
class BootRecoveryTest : public ::testing::Test {
protected:
    tovik::test::TempDataRoot root;
    tovik::test::FakeTime time;
    tovik::test::MemoryCredentialStore keyring;
    QString dataRoot = root.dataHome();
    BootRecovery recovery{dataRoot, keyring};

    QString at(const char* name) const {
        return QDir(dataRoot).filePath(QString::fromLatin1(name));
    }
};

TEST_F(BootRecoveryTest, ThirdStrikeResetsTheAccountData) {
    auto device = runTask(db::DeviceDb::openAt(dataRoot, keyring));
    runTask(device->writeAuth(42, QStringLiteral("t"), true));
    device->setLocalPref(QStringLiteral("ui_locale"), QStringLiteral("zh"));
    // Opening and closing leaves two account files on disk. Only 42 is signed in, so the reset
    // must find the file of 43 by its name and not through the sign-in.
    runTask(db::LocalDb::openAt(dataRoot, 42))->close();
    runTask(db::LocalDb::openAt(dataRoot, 43))->close();

    // The result tells whether the reset ran: false for the first two strikes, true for the third.
    EXPECT_FALSE(runTask(recovery.handleAccountBootFailure()));
    EXPECT_EQ(readFile(recovery.strikesPath()), "1");
    EXPECT_FALSE(runTask(recovery.handleAccountBootFailure()));
    EXPECT_EQ(readFile(recovery.strikesPath()), "2");
    EXPECT_TRUE(runTask(recovery.handleAccountBootFailure()));

    // The reset also removes the count, so a later failure starts again at 1 and does not wipe the
    // data at once.
    EXPECT_FALSE(QFileInfo::exists(recovery.strikesPath()));
    for (const auto* name : {"account_42.db", "account_43.db", "account_42_uploads"}) {
        EXPECT_FALSE(QFileInfo::exists(at(name))) << name;
    }
    EXPECT_FALSE(runTask(device->readAuth()).has_value());
    EXPECT_TRUE(keyring.items.isEmpty());
    // The preference lives in the device database, which the reset keeps; only the sign-in is
    // taken out of it.
    EXPECT_EQ(device->getLocalPref(QStringLiteral("ui_locale")), QStringLiteral("zh"));
}

TEST_F(BootRecoveryTest, ASuccessfulBootClearsTheCount) {
    runTask(recovery.handleAccountBootFailure());
    runTask(recovery.handleAccountBootFailure());
    recovery.clearBootStrikes();
    EXPECT_FALSE(QFileInfo::exists(recovery.strikesPath()));
    EXPECT_FALSE(runTask(recovery.handleAccountBootFailure()));
    EXPECT_EQ(readFile(recovery.strikesPath()), "1");
}

TEST_F(BootRecoveryTest, ANonNumericStrikesFileCountsAsZero) {
    writeFile(recovery.strikesPath(), " two\n");
    EXPECT_FALSE(runTask(recovery.handleAccountBootFailure()));
    EXPECT_EQ(readFile(recovery.strikesPath()), "1");
    // The space and the line break around the digit are ignored. The file therefore counts as two
    // strikes, and this failure is the third.
    writeFile(recovery.strikesPath(), " 2\n");
    EXPECT_TRUE(runTask(recovery.handleAccountBootFailure()));
}

TEST_F(BootRecoveryTest, OnlyAccountFilesAreTouchedByTheReset) {
    // Only account_8.db-wal fits what the reset removes, even though no account_8.db exists. The
    // journal file has another suffix, and account_x.db has no number in its name.
    for (const auto* name :
         {"account_7.db-journal", "account_x.db", "account_8.db-wal", "notes.txt"}) {
        writeFile(at(name), "x");
    }
    runTask(recovery.resetAccountData());
    EXPECT_TRUE(QFileInfo::exists(at("account_7.db-journal")));
    EXPECT_TRUE(QFileInfo::exists(at("account_x.db")));
    EXPECT_TRUE(QFileInfo::exists(at("notes.txt")));
    EXPECT_FALSE(QFileInfo::exists(at("account_8.db-wal"))) << "an orphaned WAL still goes";
}

TEST_F(BootRecoveryTest, ResetWithoutADeviceDatabaseStillClearsTheToken) {
    keyring.items.insert(QStringLiteral("auth_token"), QStringLiteral("t"));
    testing::internal::CaptureStderr();
    runTask(recovery.resetAccountData());
    const std::string printed = testing::internal::GetCapturedStderr();
    // Failing to clear the saved sign-in is reported on stderr but does not end the reset, so the
    // token still leaves the keyring.
    EXPECT_NE(printed.find("[boot-recovery] auth pointer clear failed: "), std::string::npos)
        << printed;
    // The test never creates this file, so it is the reset that does so while trying to clear the
    // sign-in.
    EXPECT_TRUE(QFileInfo::exists(at("device.db")));
    EXPECT_TRUE(keyring.items.isEmpty());
}

TEST_F(BootRecoveryTest, TheErrorLogHoldsOnlyTheLastFailure) {
    recovery.persistBootError(QStringLiteral("first"), QStringLiteral("#0 a"));
    // Moves the clock by 1.5 seconds, which is why the expected time ends in 01.500. The log holds
    // time, message and stack in that order, and the second call replaces the first entry instead
    // of adding to it.
    time.advance(std::chrono::milliseconds(1500));
    recovery.persistBootError(QStringLiteral("second"), QStringLiteral("#0 b\n#1 c"));
    EXPECT_EQ(readFile(recovery.errorLogPath()), "2026-03-07T09:30:01.500\nsecond\n#0 b\n#1 c\n");
}

TEST_F(BootRecoveryTest, ResetDeviceStateRemovesTheDeviceDatabase) {
    runTask(db::DeviceDb::openAt(dataRoot, keyring))->close();
    // Written by hand, since SQLite normally removes the WAL file when the last connection closes
    // cleanly.
    writeFile(at("device.db-wal"), "x");
    keyring.available = false; // a keyring that does not answer does not stop the wipe
    runTask(recovery.resetDeviceState());
    EXPECT_FALSE(QFileInfo::exists(at("device.db")));
    EXPECT_FALSE(QFileInfo::exists(at("device.db-wal")));
}

TEST(AccountBootFailure, TextNamesTheInnerError) {
    const AccountBootFailure failure(std::make_exception_ptr(std::runtime_error("disk I/O error")),
                                     QStringLiteral("#0"));
    // The message of the wrapped exception follows the type name, while the stack text passed as
    // the second argument stays out of what().
    EXPECT_STREQ(failure.what(), "AccountBootFailure: disk I/O error");
}

} // namespace TOVIK_UNITY_ID
} // namespace
