// The sweep of the file cache for temporary files that interrupted downloads left behind.

#include "app/core/db/local_db.h"
#include "app/core/files/file_cache_layout.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

class CacheSweepTest : public ::testing::Test {
protected:
    // A file in the cache, last modified `age` before the fake now.
    QString put(const QString& relative, std::chrono::seconds age) {
        const QString path = env.cacheRoot() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("partial");
        file.flush(); // a later flush would stamp the real time
        file.setFileTime(time.now().addSecs(-age.count()), QFileDevice::FileModificationTime);
        return path;
    }

    FakeTime time;
    FileTestEnv env;
};

TEST_F(CacheSweepTest, OnlyTemporaryFilesTenMinutesOldInFoldersOfCachedFilesGo) {
    const QDateTime saved = time.now();
    env.db().putCacheFileLocation(QStringLiteral("f/a"), QStringLiteral("a.bin"), saved);
    env.db().putCacheFileLocation(QStringLiteral("fb"), QStringLiteral("b.tmp"), saved);
    const QString folderA = files::encodeFileId(QStringLiteral("f/a"));
    const QString committed = put(folderA + QStringLiteral("/a.bin"), 3600s);
    const QString orphan = put(folderA + QStringLiteral("/a.bin.tmp"), 600s);
    const QString young = put(folderA + QStringLiteral("/a.bin.tmp.enc"), 599s);
    const QString nested = put(folderA + QStringLiteral("/inner/x.tmp"), 3600s);
    const QString namedTmp = put(QStringLiteral("fb/b.tmp"), 3600s);
    const QString unknownFolder = put(QStringLiteral("nofile/old.tmp"), 3600s);
    const QString inRoot = put(QStringLiteral("stray.tmp"), 3600s);

    runTask(env.files().evictCacheIfNeeded());

    EXPECT_FALSE(QFileInfo::exists(orphan));
    for (const QString& kept : {committed, young, nested, namedTmp, unknownFolder, inRoot}) {
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    }
    EXPECT_TRUE(env.consoleHas(
        QStringLiteral("[cache] cleared an orphan temporary file of %1 (7 bytes)").arg(folderA)));
    // The file's name came from its sender, the folders from the user's home: neither is told.
    for (const QString& line : env.console) {
        EXPECT_FALSE(line.contains(env.cacheRoot()) || line.contains(QStringLiteral("a.bin")))
            << line.toStdString();
    }
}

TEST_F(CacheSweepTest, TheBootSweepRunsFifteenSecondsAfterItIsScheduled) {
    env.db().putCacheFileLocation(QStringLiteral("fc"), QStringLiteral("c.bin"), time.now());
    const QString orphan = put(QStringLiteral("fc/c.bin.tmp"), 3600s);
    env.files().scheduleBootCacheEviction();
    time.advance(14s);
    EXPECT_TRUE(QFileInfo::exists(orphan));
    time.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(orphan); }));

    // Disposing the service cancels a sweep not yet due.
    const QString later = put(QStringLiteral("fc/c.bin.tmp"), 3600s);
    env.files().scheduleBootCacheEviction();
    env.files().dispose();
    time.advance(20s);
    waitUntil([] { return false; }, 50ms);
    EXPECT_TRUE(QFileInfo::exists(later));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
