/*
 * Exercises the list of recently used emoji and its JSON file in a temporary folder. Recording
 * moves glyphs to the front, tells listeners and schedules a save for the next turn of the loop,
 * which the tests trigger through the fake clock. Loading replaces the list if the file holds an
 * array and leaves it alone otherwise. Destroying the object writes a save that is still pending,
 * and one test relies on this before it reads the list back.
 */
#include "app/models/emoji/emoji_recents.h"
#include "tests/support/fake_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

class EmojiRecentsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("emoji_recents.json")); }
    // The assertion returns from this helper only, so the calling test goes on after a failed
    // open, with the failure recorded.
    void writeFile(const QByteArray& bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty bytes, so a missing file and an empty one look
    // the same to the caller.
    QByteArray readFile() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<EmojiRecents> make() {
        return std::make_unique<EmojiRecents>(
            [this]() -> std::optional<QString> { return dir.path(); });
    }
    static QStringList glyphs(int count, const QString& prefix = QStringLiteral("g")) {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            out.append(prefix + QString::number(i));
        }
        return out;
    }

    // The clock and the folder belong to the fixture, so they outlive the lists created in the
    // test bodies, including a save made while such a list is destroyed.
    FakeTime time;
    QTemporaryDir dir;
};

TEST_F(EmojiRecentsTest, LoadingTheFile) {
    const QStringList before{"x", "y"};
    struct Case {
        const char* name;
        std::optional<QByteArray> file; // none: no file
        QStringList loaded;
        bool told;
    };
    // The limit of 20 applies to strings that were accepted. Numbers, nulls and objects are passed
    // over without using up a place. An empty array is a valid list and replaces the earlier one,
    // whereas an object or broken JSON does not.
    const Case cases[] = {
        {"no file", std::nullopt, before, false},
        {"25 strings: the first 20", QByteArray("[\"") + glyphs(25).join("\",\"").toUtf8() + "\"]",
         glyphs(20), true},
        {"non-strings are skipped before the count",
         R"([1,"a",null,{"b":1},"c"])",
         {"a", "c"},
         true},
        {"an object", R"({"a":1})", before, false},
        {"broken JSON", R"(["a",)", before, false},
        {"an empty array", "[]", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file that the previous one left in the shared folder.
        QFile::remove(path());
        if (c.file) {
            writeFile(*c.file);
        }
        auto recents = make();
        // Each glyph goes to the front in turn, so recording y and then x gives x, y, the list
        // named before.
        recents->recordAll(QStringList{"y", "x"}); // made before the load
        // This runs the save scheduled by the recording now. Otherwise it could overwrite the
        // prepared file later.
        time.runDue();
        if (c.file) {
            writeFile(*c.file); // the save above must not hide the file under test
        } else {
            QFile::remove(path());
        }
        int told = 0;
        // The listener is added after the recording, so the count covers the load alone.
        recents->addListener([&] { ++told; });
        EXPECT_TRUE(recents->load().isCompleted());
        EXPECT_EQ(recents->glyphs(), c.loaded);
        EXPECT_EQ(told, c.told ? 1 : 0);
    }
}

TEST_F(EmojiRecentsTest, TheFirstLoadIsTheOnlyOne) {
    writeFile(R"(["a"])");
    auto recents = make();
    const auto first = recents->load();
    // The file changes between the two calls, so a second read would show up as b in the list.
    writeFile(R"(["b"])");
    EXPECT_TRUE(recents->load().sameAs(first));
    EXPECT_EQ(recents->glyphs(), QStringList{"a"});
}

TEST_F(EmojiRecentsTest, Recording) {
    auto recents = make();
    recents->load();
    int told = 0;
    recents->addListener([&] { ++told; });

    recents->recordAll({"A"});
    recents->recordAll({"B"});
    EXPECT_EQ(recents->glyphs(), (QStringList{"B", "A"}));
    recents->recordAll({"A"});
    EXPECT_EQ(recents->glyphs(), (QStringList{"A", "B"}));
    // Starting from A, B, the C goes to the front, then B does: C, A, B becomes B, C, A. The
    // listeners are told once per call, not per glyph, which gives 4 in total.
    recents->recordAll({"C", "B"});
    EXPECT_EQ(recents->glyphs(), (QStringList{"B", "C", "A"})) << "in order, each to the front";
    EXPECT_EQ(told, 4);

    recents->recordAll({});
    EXPECT_EQ(told, 4) << "nothing given, nothing told";

    // The last glyph given ends up first. Of g0 to g29 the newest 20 remain, g29 down to g10, and
    // the older A, B and C drop out as well.
    recents->recordAll(glyphs(30));
    EXPECT_EQ(recents->glyphs().size(), 20);
    EXPECT_EQ(recents->glyphs().front(), QStringLiteral("g29"));
    EXPECT_EQ(recents->glyphs().back(), QStringLiteral("g10"));
}

TEST_F(EmojiRecentsTest, SavesAreCoalescedAndWriteTheLatestList) {
    auto recents = make();
    recents->load();
    recents->recordAll({"A"});
    recents->recordAll({"B"});
    // Writing is deferred, which is what lets two recordings in a row share one save.
    EXPECT_FALSE(QFileInfo::exists(path())) << "saved on the next turn of the loop";
    EXPECT_EQ(time.pendingTimerCount(), 1) << "one save for both";
    time.runDue();
    EXPECT_EQ(readFile(), QByteArray(R"(["B","A"])")) << "compact JSON";

    recents->recordAll({"C"});
    // The loop does not run again before the file is read, so the content can come only from the
    // destructor.
    recents.reset(); // a pending save is written before the list goes
    EXPECT_EQ(readFile(), QByteArray(R"(["C","B","A"])"));

    auto reloaded = make();
    reloaded->load();
    EXPECT_EQ(reloaded->glyphs(), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"emoji_recents.json"})
        << "no temporary files left behind";
}

TEST_F(EmojiRecentsTest, NoFolderNoFile) {
    // A getter without a value stands for a platform that gives no folder. The list must still
    // work in memory, and neither the load nor the save may fail because of it.
    EmojiRecents recents([]() -> std::optional<QString> { return std::nullopt; });
    recents.load();
    recents.recordAll({"A"});
    time.runDue();
    EXPECT_EQ(recents.glyphs(), QStringList{"A"});
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
