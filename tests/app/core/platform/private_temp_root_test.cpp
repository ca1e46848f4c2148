// The private temporary root: created owner-only, refused when anything but a folder of ours
// stands in its place, and files inside it created only when their name is free.

#include "app/core/platform/data_roots.h"
#include "app/core/platform/private_temp_root.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// Must differ from the user running the tests, otherwise the ownership cases would plant a folder
// of our own.
constexpr uid_t kSomeoneElse = 65534;

// lstat looks at the path itself, so a link is not silently replaced by its target. The mask drops
// the file type but keeps the setuid, setgid and sticky bits, so a stray one of those also fails a
// comparison with 0700.
mode_t modeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// Each test gets its own temporary folder, removed afterwards, so planted links and loosened modes
// cannot leak into the next test.
class PrivateTempRootTest : public ::testing::Test {
protected:
    QString at(const QString& name) const { return QDir(_dir.path()).filePath(name); }

    QTemporaryDir _dir;
};

TEST_F(PrivateTempRootTest, TheRootAndItsFoldersAreCreatedForTheOwnerOnly) {
    // None of the three levels exists yet, so openAt has to create the parents as well.
    const QString path = at(QStringLiteral("cache/Tovik/tmp"));
    const PrivateTempRoot root = PrivateTempRoot::openAt(path);
    EXPECT_EQ(root.path(), path);
    EXPECT_EQ(modeOf(path), 0700U);

    const QString staging = root.folder(QStringLiteral("staging/42"));
    EXPECT_EQ(staging, path + QStringLiteral("/staging/42"));
    // The step in between is checked too: a private last folder alone would leave its parent open
    // to others.
    EXPECT_EQ(modeOf(path + QStringLiteral("/staging")), 0700U);
    EXPECT_EQ(modeOf(staging), 0700U);
}

TEST_F(PrivateTempRootTest, AFolderOfOursThatOthersCouldReadIsMadePrivate) {
    const QString path = at(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/paste")));
    ::chmod(QFile::encodeName(path).constData(), 0777);
    ::chmod(QFile::encodeName(path + QStringLiteral("/paste")).constData(), 0755);

    const PrivateTempRoot root = PrivateTempRoot::openAt(path);
    // Called for its effect on the existing folder; the returned path is not needed.
    root.folder(PrivateTempRoot::kPaste);
    EXPECT_EQ(modeOf(path), 0700U);
    EXPECT_EQ(modeOf(path + QStringLiteral("/paste")), 0700U);
}

TEST_F(PrivateTempRootTest, AnythingButAFolderOfOursInPlaceOfTheRootIsRefused) {
    const QString elsewhere = at(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    struct Case {
        const char* name;
        // Puts something at `path`; false when this user cannot (the case is skipped).
        std::function<bool(const QString& path)> plant;
        // A piece of the expected message, so a case passes only when it is refused for its own
        // reason and not by some other check.
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a link to a folder of ours",
         [&](const QString& path) { return QFile::link(elsewhere, path); }, "symbolic link"},
        {"a dangling link",
         [&](const QString& path) { return QFile::link(at(QStringLiteral("nowhere")), path); },
         "symbolic link"},
        {"a file",
         [&](const QString& path) {
             writeFile(path, "x");
             return true;
         },
         "not a folder"},
        {"a folder of another user",
         [&](const QString& path) {
             QDir().mkpath(path);
             // Succeeds only with the right to give files away, usually root's; otherwise the case
             // is skipped.
             return ::chown(QFile::encodeName(path).constData(), kSomeoneElse, kSomeoneElse) == 0;
         },
         "another user"},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered by the cases that ran, giving root-100, root-101 and so on, so each planted
        // object has a place of its own.
        const QString path = at(QStringLiteral("root-%1").arg(ran + 100));
        if (!c.plant(path)) {
            continue; // handing a folder to someone else takes root
        }
        ++ran;
        try {
            PrivateTempRoot::openAt(path);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const TempRootError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    // Following the link would have narrowed the folder it points at.
    EXPECT_EQ(modeOf(elsewhere), 0755U);
    // Opening through the dangling link could have created its target, so the target must still be
    // missing.
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("nowhere"))));
    // The two links and the file can be planted without special rights. Requiring three keeps the
    // test from passing with its cases skipped; the changed owner is the optional fourth.
    EXPECT_GE(ran, 3);
}

TEST_F(PrivateTempRootTest, ALinkOrAForeignFolderInsideTheRootIsRefusedAsWell) {
    const PrivateTempRoot root = PrivateTempRoot::openAt(at(QStringLiteral("tmp")));
    const QString outside = at(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, root.path() + QStringLiteral("/vexo_drops")));
    // The request goes one level below the link, so checking just the last component would not be
    // enough.
    EXPECT_THROW(root.folder(PrivateTempRoot::kDrops + QStringLiteral("/job")), TempRootError);
    // A folder here would mean that something was created through the link before the refusal.
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/job")));

    const QString foreign = root.path() + QStringLiteral("/compose");
    ASSERT_TRUE(QDir().mkpath(foreign));
    // Comes last in the test, so the link checks above have already counted when the rest is
    // skipped.
    if (::chown(QFile::encodeName(foreign).constData(), kSomeoneElse, kSomeoneElse) != 0) {
        GTEST_SKIP() << "handing a folder to another user takes root";
    }
    EXPECT_THROW(root.folder(PrivateTempRoot::kCompose), TempRootError);
}

TEST_F(PrivateTempRootTest, NamesThatCouldLeaveTheRootAreNoFolders) {
    const PrivateTempRoot root = PrivateTempRoot::openAt(at(QStringLiteral("tmp")));
    // Covers the empty name, a climb at the start, one hidden behind a valid folder, an absolute
    // path, an empty step and the root itself. The name "staging/../.." would end in the parent of
    // the root. These are errors of the caller, hence invalid_argument and not TempRootError.
    for (const char* name : {"", "..", "staging/../..", "/etc", "staging//x", "."}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(root.folder(QString::fromLatin1(name)), std::invalid_argument);
    }
}

TEST_F(PrivateTempRootTest, FilesAreCreatedOnlyWhereTheNameIsFree) {
    const QString folder =
        PrivateTempRoot::openAt(at(QStringLiteral("tmp"))).folder(PrivateTempRoot::kStaging);

    const QString fresh = folder + QStringLiteral("/a.enc");
    {
        // The inner block destroys the file object, which flushes and closes it, before the
        // content is read back.
        const auto file = PrivateTempRoot::createExclusive(fresh);
        ASSERT_TRUE(file);
        file->write("fresh");
    }
    EXPECT_EQ(modeOf(fresh), 0600U);
    EXPECT_EQ(readFile(fresh), "fresh");

    QString error;
    // A taken name is reported through an empty result and the optional error text, not by an
    // exception.
    EXPECT_FALSE(PrivateTempRoot::createExclusive(fresh, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(fresh), "fresh") << "an existing file was written";

    const QString victim = at(QStringLiteral("victim"));
    writeFile(victim, "keep");
    const QString planted = folder + QStringLiteral("/b.enc");
    // The link leads to an existing file, so opening it for writing could damage that file
    // although the name in our folder looks like a new one.
    ASSERT_TRUE(QFile::link(victim, planted));
    EXPECT_FALSE(PrivateTempRoot::createExclusive(planted));
    EXPECT_EQ(readFile(victim), "keep") << "the link was followed";

    const QString dangling = folder + QStringLiteral("/c.enc");
    // A plain create would follow this link and make the missing target, so an existence check
    // that follows links would wrongly find the name free.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("made-through-link")), dangling));
    EXPECT_FALSE(PrivateTempRoot::createExclusive(dangling));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("made-through-link"))));
}

TEST_F(PrivateTempRootTest, TheRootOfThisUserLiesInTheApplicationCacheRoot) {
    // Unlike the other cases, this one works on the actual cache root and not inside the fixture's
    // temporary folder.
    const PrivateTempRoot root = PrivateTempRoot::open();
    EXPECT_EQ(root.path(), QDir(appCacheRoot()).filePath(QStringLiteral("tmp")));
    EXPECT_EQ(modeOf(root.path()), 0700U);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
