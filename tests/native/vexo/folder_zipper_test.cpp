#include "native/vexo/folder_zipper.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <zip.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct ZipEntry {
    QByteArray content;
    std::uint32_t mode = 0;
    std::uint16_t method = 0;
};

// Every entry of an archive, read back with libzip.
std::map<QString, ZipEntry> readArchive(const QString& path) {
    std::map<QString, ZipEntry> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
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
        entry.mode = attributes >> 16;
        entry.content.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        zip_fread(file, entry.content.data(), stat.size);
        zip_fclose(file);
        entries[QString::fromUtf8(stat.name)] = entry;
    }
    zip_close(archive);
    return entries;
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

class FolderZipperTest : public ::testing::Test {
protected:
    QString makeTree() {
        const QString top = work.filePath(QStringLiteral("Photos"));
        QDir().mkpath(top + QStringLiteral("/trip/日本"));
        QDir().mkpath(top + QStringLiteral("/empty"));
        writeFile(top + QStringLiteral("/a.txt"), "alpha");
        writeFile(top + QStringLiteral("/trip/日本/b.bin"), randomBytes(300'000));
        writeFile(top + QStringLiteral("/.hidden"), "h");
        writeFile(work.filePath(QStringLiteral("secret")), "outside");
        // A link out of the folder must travel as a link, never as the file it names.
        QFile::link(work.filePath(QStringLiteral("secret")), top + QStringLiteral("/link"));
        return top;
    }

    QTemporaryDir work;
    std::atomic<bool> cancelled{false};
};

TEST_F(FolderZipperTest, PacksTheTreeUnderItsOwnNameAndKeepsLinksAsLinks) {
    const QString top = makeTree();
    const QString archive = work.filePath(QStringLiteral("Photos.zip"));
    QList<double> fractions;
    ASSERT_EQ(FolderZipper::zip(
                  top, archive, [&](double f) { fractions << f; }, cancelled),
              std::nullopt);

    const auto entries = readArchive(archive);
    QStringList names;
    for (const auto& [name, entry] : entries) {
        names << name;
    }
    EXPECT_EQ(names, (QStringList{"Photos/", "Photos/.hidden", "Photos/a.txt", "Photos/empty/",
                                  "Photos/link", "Photos/trip/", "Photos/trip/日本/",
                                  "Photos/trip/日本/b.bin"}));
    EXPECT_EQ(entries.at("Photos/a.txt").content, "alpha");
    EXPECT_EQ(entries.at("Photos/a.txt").method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries.at("Photos/trip/日本/b.bin").content, randomBytes(300'000));
    const auto& link = entries.at("Photos/link");
    EXPECT_TRUE(S_ISLNK(link.mode));
    EXPECT_EQ(link.content, QFile::encodeName(work.filePath(QStringLiteral("secret"))));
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
         {"Album/", "Album/.hidden", "Album/a.txt", "Album/empty/", "Album/link", "Album/trip/",
          "Album/trip/日本/", "Album/trip/日本/b.bin"}},
        {"notes-link.md", work.filePath(QStringLiteral("notes.md")), {"notes-link.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = work.filePath(QString::fromUtf8(c.link));
        ASSERT_TRUE(QFile::link(c.target, link));
        const QString archive = link + QStringLiteral(".zip");
        ASSERT_EQ(FolderZipper::zip(link, archive, {}, cancelled), std::nullopt);
        const auto entries = readArchive(archive);
        QStringList names;
        for (const auto& [name, entry] : entries) {
            names << name;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_FALSE(S_ISLNK(entries.begin()->second.mode)) << "the link's own text is not sent";
        if (entries.contains("Album/a.txt")) {
            EXPECT_EQ(entries.at("Album/a.txt").content, "alpha");
            EXPECT_TRUE(S_ISLNK(entries.at("Album/link").mode)) << "links inside stay links";
        } else {
            EXPECT_EQ(entries.begin()->second.content, "# hi");
        }
    }
    // A link that names nothing has nothing to pack.
    const QString dangling = work.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QFile::link(work.filePath(QStringLiteral("nowhere")), dangling));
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

    cancelled = false;
    EXPECT_TRUE(
        FolderZipper::zip(work.filePath(QStringLiteral("missing")), archive, {}, cancelled));
    EXPECT_FALSE(QFile::exists(archive));

    writeFile(archive, "already here");
    EXPECT_TRUE(FolderZipper::zip(top, archive, {}, cancelled)) << "never overwrites";
    EXPECT_TRUE(QFile::exists(archive));
}

// 100 MiB in 1 MiB blocks of a seeded random stream, so a reader can regenerate it to compare.
constexpr qsizetype kLargeZipBlock = 1024 * 1024;
constexpr int kLargeZipBlocks = 100;

QByteArray largeZipBlock(QRandomGenerator& generator) {
    QByteArray block(kLargeZipBlock, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(block.data()), kLargeZipBlock / 4);
    return block;
}

TEST_F(FolderZipperTest, AOneHundredMebibyteFileRoundTripsAndCancelsHalfway) {
    const QString top = makeTree();
    {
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
    QRandomGenerator generator(23);
    QByteArray read(kLargeZipBlock, Qt::Uninitialized);
    for (int i = 0; i < kLargeZipBlocks; ++i) {
        ASSERT_EQ(zip_fread(entry, read.data(), kLargeZipBlock), kLargeZipBlock) << "block " << i;
        ASSERT_EQ(read, largeZipBlock(generator)) << "block " << i;
    }
    EXPECT_EQ(zip_fread(entry, read.data(), 1), 0) << "nothing after the end";
    zip_fclose(entry);
    zip_close(zip);
    QFile::remove(archive);

    double last = 0;
    const auto failure = FolderZipper::zip(
        top, archive,
        [&](double f) {
            last = f;
            cancelled = cancelled || f >= 0.5;
        },
        cancelled);
    EXPECT_EQ(failure, QStringLiteral("cancelled"));
    EXPECT_GE(last, 0.5);
    EXPECT_LT(last, 1.0);
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"secret"})
        << "no temporary file left beside the archive";
}

TEST(ZipProgressThinner, SendsTheFirstReportThenOnePerStepAndEveryCompletion) {
    ZipProgressThinner thinner;
    int sent = 0;
    for (int i = 0; i < 1000; ++i) {
        sent += thinner.shouldSend(i / 1000.0) ? 1 : 0;
    }
    EXPECT_EQ(sent, 200);
    EXPECT_TRUE(thinner.shouldSend(1.0));
    EXPECT_TRUE(thinner.shouldSend(1.0));

    ZipProgressThinner fresh;
    EXPECT_TRUE(fresh.shouldSend(0.7)) << "the first report whatever its value";
    EXPECT_FALSE(fresh.shouldSend(0.7001));
    EXPECT_TRUE(fresh.shouldSend(0.705));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
