/*
 * Covers the life of an account database on disk: creation, read-only opening and deletion, inside
 * a temporary data root. A writable open creates the database file and the uploads folder next to
 * it, while a read-only open neither creates nor upgrades anything and reports why it refused
 * through ReadOnlyDbException. The tests compare paths built from the data root with what the
 * database reports and with what lies on disk.
 */
#include "app/core/db/local_db.h"
#include "app/core/platform/data_roots.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tovik::db;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

class LocalDbTest : public ::testing::Test {
protected:
    tovik::test::TempDataRoot root;
    // Members are initialised in declaration order, so this must stay below root for the path to
    // be read with the temporary root in place.
    QString dataRoot = tovik::appDataRoot();
};

TEST_F(LocalDbTest, OpenCreatesTheDatabaseInWalModeWithItsUploadsFolder) {
    auto db = runTask(LocalDb::open(7));
    ASSERT_TRUE(db->file().has_value());
    EXPECT_EQ(db->file()->path(), dataRoot + QStringLiteral("/account_7.db"));
    EXPECT_TRUE(QFileInfo(db->uploads()).isDir());
    EXPECT_EQ(db->uploads(), dataRoot + QStringLiteral("/account_7_uploads"));
    EXPECT_EQ(db->connection().userVersion(), kAccountSchemaVersion);
    const auto mode = db->connection().query(QStringLiteral("PRAGMA journal_mode"));
    EXPECT_EQ(mode.front().text(QStringLiteral("journal_mode")), QStringLiteral("wal"));
    db->close();
    // Closing a second time must be accepted.
    db->close();
}

TEST_F(LocalDbTest, ReadOnlyOpenOfAMissingAccountCreatesNothing) {
    // Caught by hand instead of with EXPECT_THROW, because the exception's fields and text are
    // checked too.
    try {
        runTask(LocalDb::openReadOnly(99));
        FAIL() << "opened a missing database";
    } catch (const ReadOnlyDbException& e) {
        EXPECT_EQ(e.failure(), ReadOnlyDbFailure::missing);
        EXPECT_EQ(e.text(), QStringLiteral("ReadOnlyDbException(missing: account_99.db)"))
            << "the text names the file, not where it lies";
    }
    // A refused open must not leave an empty database file behind.
    EXPECT_FALSE(QFileInfo::exists(dataRoot + QStringLiteral("/account_99.db")));
}

TEST_F(LocalDbTest, ReadOnlyOpenRefusesOlderAndNewerVersions) {
    // One version below and one above the current: a read-only open neither migrates an old file
    // nor tolerates a newer one.
    for (int version : {kAccountSchemaVersion - 1, kAccountSchemaVersion + 1}) {
        SCOPED_TRACE(version);
        const QString path = dataRoot + QStringLiteral("/account_5.db");
        {
            // The inner block ends this connection's life before the read-only open. The second
            // round reuses the file of the first and just overwrites its version.
            auto db = SqliteConnection::open(path, OpenMode::ReadWriteCreate);
            db.setUserVersion(version);
        }
        try {
            runTask(LocalDb::openReadOnly(5, dataRoot));
            FAIL() << "accepted version " << version;
        } catch (const ReadOnlyDbException& e) {
            EXPECT_EQ(e.failure(), ReadOnlyDbFailure::schemaMismatch);
            EXPECT_EQ(e.found(), version);
            EXPECT_EQ(e.expected(), kAccountSchemaVersion);
            EXPECT_EQ(e.text(), QStringLiteral("ReadOnlyDbException(schema %1 != %2: %3)")
                                    .arg(version)
                                    .arg(kAccountSchemaVersion)
                                    .arg(QStringLiteral("account_5.db")));
        }
    }
}

TEST_F(LocalDbTest, ReadOnlyOpenOfTheCurrentVersionReadsWithoutWriting) {
    // Creates the file at the current schema version and closes it, so that the read-only open has
    // something to accept.
    runTask(LocalDb::open(3))->close();
    auto reader = runTask(LocalDb::openReadOnly(3));
    // A read-only database reports no file, unlike the writable one, but still knows its uploads
    // folder.
    EXPECT_FALSE(reader->file().has_value());
    EXPECT_EQ(reader->uploads(), dataRoot + QStringLiteral("/account_3_uploads"));
    EXPECT_THROW(reader->connection().exec(QStringLiteral("DELETE FROM users")), SqliteException);
}

TEST_F(LocalDbTest, AccountFilesAreDeletedWithTheirCompanionsAndUploads) {
    const AccountDbFile file{dataRoot, 11};
    {
        // The block lets go of the database and the staged file before remove() runs. The staged
        // file makes the uploads folder non-empty, so its contents have to be deleted as well.
        auto db = runTask(LocalDb::open(11));
        QFile staged(file.uploads() + QStringLiteral("/chunk"));
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    }
    // SQLite normally deletes the -wal file when the last connection closes, so one is put back by
    // hand to show that remove() takes it too.
    QFile(file.path() + QStringLiteral("-wal")).open(QIODevice::WriteOnly);
    file.remove();
    for (const auto& suffix : {"", "-wal", "-shm"}) {
        EXPECT_FALSE(QFileInfo::exists(file.path() + QString::fromLatin1(suffix))) << suffix;
    }
    EXPECT_FALSE(QFileInfo::exists(file.uploads()));
    EXPECT_NO_THROW(file.remove()) << "nothing left to delete is fine";
}

} // namespace TOVIK_UNITY_ID
} // namespace
