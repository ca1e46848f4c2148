/*
 * Exercises folder packing end to end on real temporary directories: trees are built on disk,
 * handed to `FolderZipper::zip`, and the resulting archives are read back with libzip. `zip`
 * reports success as an empty optional and failure as a message, so the tests compare against
 * `std::nullopt` or the text. A fixture supplies a fresh directory and a cancel flag that tests,
 * progress callbacks and the packer share; once raised it must be lowered before another pack can
 * succeed. The last test covers the progress thinner alone, without touching the disk.
 */
#include "native/vexo/folder_zipper.h"
#include "tests/native/vexo/allocation_meter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

// The ASSERT returns from this helper alone, so a caller carries on after a failed open with the
// failure recorded. Opening with WriteOnly truncates a file already at the path, and the bytes
// reach the disk when `file` is destroyed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct ZipEntry {
    QByteArray content;
    // Unix file mode, type bits included, which is what lets a test ask whether an entry was
    // stored as a link.
    std::uint32_t mode = 0;
    std::uint16_t method = 0;
};

// Every entry of an archive, read back with libzip.
std::map<QString, ZipEntry> readArchive(const QString& path) {
    std::map<QString, ZipEntry> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a value. The null check below then hands back an empty map.
    EXPECT_NE(archive, nullptr) << "error " << error;
    if (archive == nullptr) {
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, 0, &stat);
        ZipEntry entry;
        entry.method = stat.comp_method;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        // The high 16 bits of the external attributes carry the Unix mode: 0x81A40000 shifted
        // gives 0x81A4, octal 100644, a regular file.
        entry.mode = attributes >> 16;
        // `zip_fread` writes straight into this buffer, so it must have the full uncompressed size
        // first. A folder entry has size zero and keeps empty content.
        entry.content.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        zip_fread(file, entry.content.data(), stat.size);
        zip_fclose(file);
        // Keying by name means iteration follows QString order rather than archive order, and a
        // later entry with the same name replaces an earlier one.
        entries[QString::fromUtf8(stat.name)] = entry;
    }
    zip_close(archive);
    return entries;
}

// The fixed seed makes two calls with one size return equal bytes, so a test can regenerate what
// was written instead of keeping it. `size` must be a multiple of 4, since whole 32-bit words are
// filled (300,000 bytes is 75,000 words) and a remainder would stay uninitialized.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// GoogleTest builds a new instance for each test, so no files and no raised cancel flag carry over
// from one test to the next.
class FolderZipperTest : public ::testing::Test {
protected:
    // Builds the tree that most expectations count on: seven packable entries including the top
    // folder, plus two links that must be left out. Changing it means updating the name lists, the
    // limits test and the leftover check. To build it twice in one test, remove `Photos` first,
    // because `QFile::link` does not replace an existing name.
    QString makeTree() {
        const QString top = work.filePath(QStringLiteral("Photos"));
        QDir().mkpath(top + QStringLiteral("/trip/日本"));
        QDir().mkpath(top + QStringLiteral("/empty"));
        writeFile(top + QStringLiteral("/a.txt"), "alpha");
        writeFile(top + QStringLiteral("/trip/日本/b.bin"), randomBytes(300'000));
        writeFile(top + QStringLiteral("/.hidden"), "h");
        // The word "outside" marks content beyond the packed folder; finding it in an archive
        // means a link was followed.
        writeFile(work.filePath(QStringLiteral("secret")), "outside");
        QDir().mkpath(work.filePath(QStringLiteral("elsewhere")));
        writeFile(work.filePath(QStringLiteral("elsewhere/key")), "outside");
        // Links out of the folder, to a file and to a folder: neither what they name nor their
        // own text (a path on this machine) travels.
        QFile::link(work.filePath(QStringLiteral("secret")), top + QStringLiteral("/link"));
        QFile::link(work.filePath(QStringLiteral("elsewhere")),
                    top + QStringLiteral("/trip/elsewhere"));
        return top;
    }

    // Every entry name of the archive at `path`.
    static QStringList namesIn(const QString& path) {
        // The names come out sorted, so expected lists are written in that order: "Photos/"
        // precedes what it contains, and ".hidden" precedes "a.txt" because '.' sorts before
        // letters.
        QStringList names;
        for (const auto& [name, entry] : readArchive(path)) {
            names << name;
        }
        return names;
    }

    QTemporaryDir work;
    // Passed by reference to `zip`, so a progress callback can raise it in the middle of a pack.
    std::atomic<bool> cancelled{false};
};

TEST_F(FolderZipperTest, PacksTheTreeUnderItsOwnNameLeavingLinksOut) {
    const QString top = makeTree();
    const QString archive = work.filePath(QStringLiteral("Photos.zip"));
    QList<double> fractions;
    ASSERT_EQ(FolderZipper::zip(
                  top, archive, [&](double f) { fractions << f; }, cancelled),
              std::nullopt);

    const auto entries = readArchive(archive);
    EXPECT_EQ(namesIn(archive),
              (QStringList{"Photos/", "Photos/.hidden", "Photos/a.txt", "Photos/empty/",
                           "Photos/trip/", "Photos/trip/日本/", "Photos/trip/日本/b.bin"}));
    EXPECT_EQ(entries.at("Photos/a.txt").content, "alpha");
    EXPECT_EQ(entries.at("Photos/a.txt").method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries.at("Photos/trip/日本/b.bin").content, randomBytes(300'000));
    // A link could leak in three ways: stored as a link, replaced by its target's content, or
    // packed as a file holding its own text, which would begin with the work directory's path.
    for (const auto& [name, entry] : entries) {
        EXPECT_FALSE(S_ISLNK(entry.mode)) << name.toStdString();
        EXPECT_FALSE(entry.content.contains("outside")) << name.toStdString();
        EXPECT_FALSE(entry.content.contains(QFile::encodeName(work.path())))
            << name.toStdString() << " carries a path of this machine";
    }
    // Fatal, because `last()` must not be called on an empty list.
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
}

TEST_F(FolderZipperTest, ASingleFileIsItsOwnTopEntry) {
    writeFile(work.filePath(QStringLiteral("notes.md")), "# hi");
    const QString archive = work.filePath(QStringLiteral("notes.md.zip"));
    ASSERT_EQ(FolderZipper::zip(work.filePath(QStringLiteral("notes.md")), archive, {}, cancelled),
              std::nullopt);
    const auto entries = readArchive(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, QStringLiteral("notes.md"));
}

// The item itself is resolved when it is a link, unlike links found inside it. Entry names start
// with the link's name, so `Photos` reached through `Album` yields "Album/a.txt".
TEST_F(FolderZipperTest, ALinkGivenAsTheItemPacksWhatItNamesUnderTheLinksName) {
    const QString top = makeTree();
    writeFile(work.filePath(QStringLiteral("notes.md")), "# hi");
    const struct {
        const char* link;
        QString target;
        QStringList names;
    } cases[] = {
        {"Album",
         top,
         {"Album/", "Album/.hidden", "Album/a.txt", "Album/empty/", "Album/trip/",
          "Album/trip/日本/", "Album/trip/日本/b.bin"}},
        {"notes-link.md", work.filePath(QStringLiteral("notes.md")), {"notes-link.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = work.filePath(QString::fromUtf8(c.link));
        ASSERT_TRUE(QFile::link(c.target, link));
        // The archive lands beside the link in the work directory, outside the tree being packed.
        const QString archive = link + QStringLiteral(".zip");
        ASSERT_EQ(FolderZipper::zip(link, archive, {}, cancelled), std::nullopt);
        const auto entries = readArchive(archive);
        EXPECT_EQ(namesIn(archive), c.names) << "links inside are left out";
        EXPECT_FALSE(S_ISLNK(entries.begin()->second.mode)) << "the link's own text is not sent";
        // Tells the two cases apart: the folder case has this entry, while the file case has a
        // single entry holding the text of `notes.md`.
        if (entries.contains("Album/a.txt")) {
            EXPECT_EQ(entries.at("Album/a.txt").content, "alpha");
        } else {
            EXPECT_EQ(entries.begin()->second.content, "# hi");
        }
    }
    // A link that names nothing has nothing to pack.
    const QString dangling = work.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QFile::link(work.filePath(QStringLiteral("nowhere")), dangling));
    // A returned optional converts to true when it holds a failure; the wording is not pinned
    // here.
    EXPECT_TRUE(FolderZipper::zip(dangling, dangling + QStringLiteral(".zip"), {}, cancelled));
    EXPECT_FALSE(QFile::exists(dangling + QStringLiteral(".zip")));
}

TEST_F(FolderZipperTest, CancellingOrFailingLeavesNoArchive) {
    const QString top = makeTree();
    const QString archive = work.filePath(QStringLiteral("Photos.zip"));
    // Cancelled at the first report of progress.
    auto failure = FolderZipper::zip(
        top, archive, [&](double) { cancelled = true; }, cancelled);
    EXPECT_EQ(failure, QStringLiteral("cancelled"));
    EXPECT_FALSE(QFile::exists(archive));

    // Without this reset the next pack could fail as cancelled, and the check below would pass
    // without the missing source having been the reason.
    cancelled = false;
    EXPECT_TRUE(
        FolderZipper::zip(work.filePath(QStringLiteral("missing")), archive, {}, cancelled));
    EXPECT_FALSE(QFile::exists(archive));

    // Here the path is taken before packing starts. The pack must fail, yet unlike in the two
    // cases above the file has to survive, so cleanup after a failure must not delete what the
    // packer did not create.
    writeFile(archive, "already here");
    EXPECT_TRUE(FolderZipper::zip(top, archive, {}, cancelled)) << "never overwrites";
    EXPECT_TRUE(QFile::exists(archive));
}

// The last argument to `zip` is a callback that runs between listing the tree and packing it,
// which lets each case change the disk at exactly that moment.
TEST_F(FolderZipperTest, AnEntrySwappedAfterTheWalkFailsThePackingRatherThanPackWhatItNames) {
    const struct {
        const char* name;
        // Changes the tree once it is listed; `top` is the folder being packed.
        std::function<void(const QString& top)> swap;
    } cases[] = {
        {"a file swapped for a link to a file outside",
         [this](const QString& top) {
             // The original has to go first, because `QFile::link` fails on an existing name.
             QFile::remove(top + QStringLiteral("/a.txt"));
             QFile::link(work.filePath(QStringLiteral("secret")), top + QStringLiteral("/a.txt"));
         }},
        {"a folder swapped for a link to a folder outside",
         [this](const QString& top) {
             QDir(top + QStringLiteral("/trip")).removeRecursively();
             // Recreates the listed path behind the link, so `trip/日本/b.bin` still opens after the
             // swap. A packer that merely reopened paths would find a file there and pack
             // "outside".
             QDir().mkpath(work.filePath(QStringLiteral("elsewhere/日本")));
             writeFile(work.filePath(QStringLiteral("elsewhere/日本/b.bin")), "outside");
             QFile::link(work.filePath(QStringLiteral("elsewhere")), top + QStringLiteral("/trip"));
         }},
        {"a file swapped for another file",
         [this](const QString& top) {
             // The replacement is a regular file under the same name, so looking for links alone
             // would not notice this swap.
             writeFile(top + QStringLiteral("/other"), "outside");
             // QFile::rename keeps an existing file: rename(2) replaces it.
             ASSERT_EQ(::rename(QFile::encodeName(top + QStringLiteral("/other")).constData(),
                                QFile::encodeName(top + QStringLiteral("/a.txt")).constData()),
                       0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString top = makeTree();
        const QString archive = work.filePath(QStringLiteral("Photos.zip"));
        const auto failure =
            FolderZipper::zip(top, archive, {}, cancelled, {}, [&] { c.swap(top); });
        ASSERT_TRUE(failure.has_value());
        // Just the ending is compared, which leaves the start of the message free to differ
        // between cases.
        EXPECT_TRUE(failure->endsWith(QStringLiteral("changed while it was packed")))
            << failure->toStdString();
        EXPECT_FALSE(QFile::exists(archive));
        // Both folders are cleared so that `makeTree` can rebuild them and its links for the next
        // case; the second swap also left extra files in `elsewhere`.
        QDir(top).removeRecursively();
        QDir(work.filePath(QStringLiteral("elsewhere"))).removeRecursively();
    }
}

TEST_F(FolderZipperTest, ATreePastTheLimitsIsRefusedWhole) {
    const QString top = makeTree();
    const QString archive = work.filePath(QStringLiteral("Photos.zip"));
    // Limits are given as entry count, then depth. Each case sets one below the tree and the other
    // well above it: seven entries exceed 5, and `trip/日本` at depth 2 exceeds 1, the top folder
    // being depth 0.
    const struct {
        ListingLimits limits;
        QString failure;
    } cases[] = {
        {{5, 128},
         QStringLiteral("Photos holds more than 5 files and folders, too many for one archive")},
        {{250'000, 1},
         QStringLiteral("Photos nests folders more than 1 levels deep, too deep for one archive")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        EXPECT_EQ(FolderZipper::zip(top, archive, {}, cancelled, c.limits), c.failure);
        EXPECT_FALSE(QFile::exists(archive));
    }
    // Both limits are inclusive. Passing with exactly 7 also shows that the two skipped links do
    // not count, since they would bring the total to nine.
    EXPECT_EQ(FolderZipper::zip(top, archive, {}, cancelled, {7, 2}), std::nullopt)
        << "seven entries two levels deep are within both";
}

// A folder with more names than the limit leaves room for is refused as soon as its reading
// passes the limit: the rest of its names are never held in memory.
TEST_F(FolderZipperTest, AFolderPastTheLimitIsRefusedBeforeAllItsNamesAreRead) {
    if (!test::AllocationMeter::available()) {
        GTEST_SKIP() << "allocations are measured in sanitizer builds";
    }
    constexpr int kFiles = 20'000;
    const QString top = work.filePath(QStringLiteral("Crowd"));
    ASSERT_EQ(::mkdir(QFile::encodeName(top).constData(), 0700), 0);
    for (int file = 0; file < kFiles; ++file) {
        const QByteArray path = QFile::encodeName(top) + "/file-" + QByteArray::number(file);
        // O_EXCL makes a repeated name an error, so the folder is certain to hold `kFiles`
        // distinct files.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString archive = work.filePath(QStringLiteral("Crowd.zip"));
    std::optional<QString> failure;
    std::int64_t growth = 0;
    {
        // The inner scope starts the meter after the files are created and ends it right after
        // packing, so building the folder does not count. The 256 KiB allowed below is about 13
        // bytes per name across 20,000 names, less than the 20 bytes that "file-19999" takes as
        // UTF-16 text alone.
        const test::AllocationMeter meter;
        failure = FolderZipper::zip(top, archive, {}, cancelled, {100, 128});
        growth = meter.highestGrowth();
    }
    EXPECT_EQ(
        failure,
        QStringLiteral("Crowd holds more than 100 files and folders, too many for one archive"));
    // 20,000 names held at once take more than a MiB.
    EXPECT_LT(growth, 256 * 1024);
    EXPECT_FALSE(QFile::exists(archive));
}

// A cancel reaches the walk: a pack of a tree of 200,000 empty files stops within a second of
// its cancel, whether the cancel comes before it starts or while it walks.
TEST_F(FolderZipperTest, ACancelledPackOfAHugeTreeStopsWithinASecond) {
    // 200 folders of 1,000 files each make 200,201 entries once the folders and the top are
    // counted.
    constexpr int kFolders = 200;
    constexpr int kFilesPerFolder = 1000;
    const QString top = work.filePath(QStringLiteral("Huge"));
    ASSERT_EQ(::mkdir(QFile::encodeName(top).constData(), 0700), 0);
    for (int folder = 0; folder < kFolders; ++folder) {
        const QByteArray path = QFile::encodeName(top) + "/" + QByteArray::number(folder);
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const int fd = ::open((path + "/" + QByteArray::number(file)).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    const QString archive = work.filePath(QStringLiteral("Huge.zip"));
    for (const auto wait : {std::chrono::milliseconds(0), std::chrono::milliseconds(50)}) {
        SCOPED_TRACE(wait.count());
        // A fresh flag per round, since the previous round leaves its own raised.
        std::atomic<bool> stop{false};
        std::optional<QString> failure;
        std::atomic<bool> done{false};
        // Nothing between here and `join` may return early: destroying a thread that is still
        // joinable ends the process. That is why the checks come after the join.
        std::thread packing([&] {
            failure = FolderZipper::zip(top, archive, {}, stop);
            done = true;
        });
        std::this_thread::sleep_for(wait);
        // Sampled before the flag is raised. Had the pack already finished, a quick join would say
        // nothing about cancelling.
        const bool underWay = !done.load();
        stop = true;
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        // `failure` is a plain optional written by the other thread, so it may be read only after
        // this join.
        packing.join();
        EXPECT_TRUE(underWay) << "the pack was still under way when cancelled";
        EXPECT_LT(sinceCancel.elapsed(), 1000);
        EXPECT_EQ(failure, QStringLiteral("cancelled"));
        EXPECT_FALSE(QFile::exists(archive));
    }
}

// 100 MiB in 1 MiB blocks of a seeded random stream, so a reader can regenerate it to compare.
constexpr qsizetype kLargeZipBlock = 1024 * 1024;
constexpr int kLargeZipBlocks = 100;

// Advances the caller's generator by 262,144 words, so equal seeds give equal blocks only when the
// blocks are drawn in the same order.
QByteArray largeZipBlock(QRandomGenerator& generator) {
    QByteArray block(kLargeZipBlock, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(block.data()), kLargeZipBlock / 4);
    return block;
}

TEST_F(FolderZipperTest, AOneHundredMebibyteFileRoundTripsAndCancelsHalfway) {
    const QString top = makeTree();
    {
        // The scope closes the file, flushing its buffered tail before the pack reads it.
        QFile big(top + QStringLiteral("/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        QRandomGenerator generator(23);
        for (int i = 0; i < kLargeZipBlocks; ++i) {
            big.write(largeZipBlock(generator));
        }
    }
    const QString archive = work.filePath(QStringLiteral("Photos.zip"));
    ASSERT_EQ(FolderZipper::zip(top, archive, {}, cancelled), std::nullopt);

    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    zip_file_t* entry = zip_fopen(zip, "Photos/big.bin", 0);
    ASSERT_NE(entry, nullptr);
    // Restarting from the writer's seed replays the same stream, so the comparison holds one block
    // at a time rather than the whole 100 MiB.
    QRandomGenerator generator(23);
    QByteArray read(kLargeZipBlock, Qt::Uninitialized);
    for (int i = 0; i < kLargeZipBlocks; ++i) {
        ASSERT_EQ(zip_fread(entry, read.data(), kLargeZipBlock), kLargeZipBlock) << "block " << i;
        ASSERT_EQ(read, largeZipBlock(generator)) << "block " << i;
    }
    EXPECT_EQ(zip_fread(entry, read.data(), 1), 0) << "nothing after the end";
    zip_fclose(entry);
    zip_close(zip);
    // The next pack uses the same path, and an existing archive would make it fail for that reason
    // instead of being cancelled.
    QFile::remove(archive);

    double last = 0;
    const auto failure = FolderZipper::zip(
        top, archive,
        [&](double f) {
            last = f;
            // The `||` latches the flag, so no later report can lower it again.
            cancelled = cancelled || f >= 0.5;
        },
        cancelled);
    EXPECT_EQ(failure, QStringLiteral("cancelled"));
    // The last report lies at or past the cancel point but short of 1.0, so the pack stopped
    // partway rather than finishing first.
    EXPECT_GE(last, 0.5);
    EXPECT_LT(last, 1.0);
    EXPECT_FALSE(QFile::exists(archive));
    // `secret` is the one plain file `makeTree` puts directly in the work directory. Listing
    // hidden names too would expose a leftover whose name starts with a dot.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"secret"})
        << "no temporary file left beside the archive";
}

TEST(ZipProgressThinner, SendsTheFirstReportThenOnePerStepAndEveryCompletion) {
    ZipProgressThinner thinner;
    int sent = 0;
    for (int i = 0; i < 1000; ++i) {
        // Reports climb by 0.001 and one goes out per 0.005: 0.000, 0.005 and so on up to 0.995,
        // which makes 200.
        sent += thinner.shouldSend(i / 1000.0) ? 1 : 0;
    }
    EXPECT_EQ(sent, 200);
    EXPECT_TRUE(thinner.shouldSend(1.0));
    // A repeated 1.0 is sent again although the value has not moved, so completion is exempt from
    // the step.
    EXPECT_TRUE(thinner.shouldSend(1.0));

    ZipProgressThinner fresh;
    EXPECT_TRUE(fresh.shouldSend(0.7)) << "the first report whatever its value";
    // 0.7001 is just 0.0001 past the last sent value, while 0.705 below is a full step on.
    EXPECT_FALSE(fresh.shouldSend(0.7001));
    EXPECT_TRUE(fresh.shouldSend(0.705));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
