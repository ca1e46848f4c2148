/*
 * Checks the share program from its command line to its exit code. A fixture fills a temporary
 * folder with files and a nested directory. The parsing tests turn argument lists into a request
 * or a refusal, while the host tests build a ShareHost on an in-memory secret store and drive it
 * through its method channels from the app's side, as its window's content would. They follow one
 * share through showing, packing, ending and the removal of its folder. The last test starts the
 * built program and reads its exit status and error output.
 */
#include "native/app/share_host.h"
#include "native/vexo/drop_plugin.h"
#include "native/vexo/keychain_secret_backend.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// Inputs and packed files live in two separate temporary directories, so a check on the drops
// folder never sees the input files. Both are new for each test and are deleted with the fixture.
class ShareCommandLineTest : public ::testing::Test {
protected:
    // Both top-level files are ten bytes long: twenty hex digits give ten bytes, and "tea notes"
    // with its newline is ten characters. The first test compares against that size. The folders
    // must be made before a.txt, because opening a QFile does not create missing directories.
    void SetUp() override {
        writeFile(QStringLiteral("photo.jpg"), QByteArray::fromHex("ffd8ffe000104a464946"));
        writeFile(QStringLiteral("notes.txt"), "tea notes\n");
        QDir(dir.path()).mkpath(QStringLiteral("album/inner"));
        writeFile(QStringLiteral("album/inner/a.txt"), "a");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // The assertion leaves only this helper, not the calling test, and needs the void return type.
    // The QFile closes when it goes out of scope, so the bytes are on disk when the helper
    // returns.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::variant<ShareRequest, ShareRefusal> parse(const QStringList& arguments) {
        return parseShareCommandLine(arguments);
    }
    // Names a folder that nothing in the fixture creates. Tests can therefore take its existence
    // as a sign that something was packed or prepared.
    QString dropsFolder() const { return drops.filePath(QStringLiteral("vexo_drops")); }
    // Reaches the drop plugin through the host's plugin list, by its dynamic type, and asks it
    // about one job. A host without that plugin gives false.
    static bool isZipping(ShareHost& share, const char* jobId) {
        for (const auto& plugin : share.host().hub().plugins()) {
            if (auto* drop = dynamic_cast<DropPlugin*>(plugin.get())) {
                return drop->isZipping(QString::fromLatin1(jobId));
            }
        }
        return false;
    }

    QTemporaryDir dir;
    QTemporaryDir drops;
};

// The option pair --to G-4 stands between two files but adds no item, so five inputs give four
// items: the text at 0, photo.jpg at 1, notes.txt at 2 and the second text at 3.
TEST_F(ShareCommandLineTest, FilesTextsAndThePreselectionKeepTheirOrder) {
    const auto parsed =
        parse({QStringLiteral("--text"), QStringLiteral("hello"), path(QStringLiteral("photo.jpg")),
               QStringLiteral("--to"), QStringLiteral("G-4"),
               QUrl::fromLocalFile(path(QStringLiteral("notes.txt"))).toString(),
               QStringLiteral("--text"), QStringLiteral("--not-an-option")});
    ASSERT_TRUE(std::holds_alternative<ShareRequest>(parsed));
    const auto& request = std::get<ShareRequest>(parsed);
    EXPECT_EQ(request.conversationId, QStringLiteral("G-4"));
    ASSERT_EQ(request.items.size(), 4U);
    EXPECT_EQ(vexo::stringArg(request.items[0], QStringLiteral("text")), QStringLiteral("hello"));
    // The photo comes in as a plain path and the notes as a file URL. Both must end up with the
    // same kind of local path, a bare file name, a type and a size.
    const struct {
        std::size_t index;
        const char* name;
        const char* mime;
        std::int64_t size;
    } files[] = {{1, "photo.jpg", "image/jpeg", 10}, {2, "notes.txt", "text/plain", 10}};
    for (const auto& f : files) {
        const auto& item = request.items[f.index];
        EXPECT_EQ(vexo::stringArg(item, QStringLiteral("path")), path(QString::fromLatin1(f.name)));
        EXPECT_EQ(vexo::stringArg(item, QStringLiteral("name")), QString::fromLatin1(f.name));
        EXPECT_EQ(vexo::stringArg(item, QStringLiteral("mimeType")), QString::fromLatin1(f.mime));
        EXPECT_EQ(vexo::intArg(item, QStringLiteral("sizeBytes")), f.size);
    }
    // What follows --text is its value, even when it looks like an option.
    EXPECT_EQ(vexo::stringArg(request.items[3], QStringLiteral("text")),
              QStringLiteral("--not-an-option"));
    // Compares the whole payload, so an additional key would fail here as well as a missing one.
    EXPECT_EQ(
        sharePayloadOf(request),
        vexo::Value(vexo::ValueMap{{QStringLiteral("items"), request.items},
                                   {QStringLiteral("conversationId"), QStringLiteral("G-4")}}));
}

TEST_F(ShareCommandLineTest, AFolderIsLeftForTheWindowToPackAndALinkToOneStaysALink) {
    // Makes a symbolic link named shortcut that points to album.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("album")), path(QStringLiteral("shortcut"))));
    const auto parsed = parse({path(QStringLiteral("album")), path(QStringLiteral("shortcut"))});
    ASSERT_TRUE(std::holds_alternative<ShareRequest>(parsed));
    const auto& items = std::get<ShareRequest>(parsed).items;
    ASSERT_EQ(items.size(), 2U);
    for (const char* name : {"album", "shortcut"}) {
        // Items follow the command line, so album is item 0 and shortcut item 1.
        const auto& item = items[QLatin1String(name) == QLatin1String("album") ? 0 : 1];
        // The link keeps its own path and name instead of its target's, yet has a directory's
        // type. The size is null for both, not zero, since no archive exists yet.
        EXPECT_EQ(item, vexo::Value(vexo::ValueMap{
                            {QStringLiteral("path"), path(QString::fromLatin1(name))},
                            {QStringLiteral("name"), QString::fromLatin1(name)},
                            {QStringLiteral("mimeType"), QStringLiteral("inode/directory")},
                            {QStringLiteral("sizeBytes"), vexo::Value()}}))
            << name;
    }
    EXPECT_FALSE(QFileInfo::exists(dropsFolder())) << "nothing is packed before the window";
}

TEST_F(ShareCommandLineTest, BadCommandLinesAreRefusedWithOneLine) {
    // The file is created empty and closed first, and then loses every permission, so that it
    // exists but an ordinary user cannot open it.
    QFile unreadable(path(QStringLiteral("secret.txt")));
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.close();
    unreadable.setPermissions({});
    // Permission bits do not stop root. If the file is still readable here, its case below gets a
    // null line and is skipped.
    const bool root = QFileInfo(unreadable).isReadable();
    const struct {
        QStringList arguments;
        const char* line;
    } cases[] = {
        {{path(QStringLiteral("missing.jpg"))}, "no such file"},
        {{QStringLiteral("https://example.invalid/a.jpg")}, "not a local file"},
        {{QStringLiteral("--to")}, "--to needs a value"},
        {{QStringLiteral("--text")}, "--text needs a value"},
        {{QStringLiteral("--bogus")}, "unknown option --bogus"},
        {{path(QStringLiteral("secret.txt"))}, root ? nullptr : "cannot read"},
    };
    for (const auto& c : cases) {
        if (!c.line) {
            continue; // root reads every file
        }
        // Each case holds only a fragment of the expected message. The prefix is checked
        // separately, and the line itself must contain no newline.
        const auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<ShareRefusal>(parsed)) << c.line;
        const QString line = std::get<ShareRefusal>(parsed).line;
        EXPECT_TRUE(line.startsWith(QStringLiteral("orvane-share: "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.line))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    }
    // Pins the number behind the constant, since a calling process sees only the number.
    EXPECT_EQ(kShareRefused, 2);
}

TEST_F(ShareCommandLineTest, TheChannelEndsTheShareOnceWithItsExitCode) {
    // The factory makes a new in-memory store with a state of its own at each call, so the test
    // does not depend on the user's keyring.
    XPlugin::Backends backends{[] {
        return std::make_unique<test::MemorySecretBackend>(
            std::make_shared<test::MemorySecretBackend::State>());
    }};
    const struct {
        const char* method;
        int code;
    } cases[] = {{"complete", kShareSent}, {"cancel", kShareCancelled}};
    for (const auto& c : cases) {
        ShareRequest request;
        request.items.emplace_back(vexo::ValueMap{{QStringLiteral("text"), QStringLiteral("hi")}});
        ShareHost share(request, backends);
        // Every ending is appended, so a second notification would show up as a second element
        // instead of overwriting the first.
        std::vector<int> ended;
        share.onEnded = [&](int code) { ended.push_back(code); };
        share.show();
        // exitCode combines the event loop's result with the share's outcome. With no outcome yet,
        // 0 becomes the cancelled code and 3 stays 3; after an ending, 0 becomes that ending's
        // code.
        EXPECT_EQ(share.exitCode(0), kShareCancelled) << "a window closed before the end";
        EXPECT_EQ(share.exitCode(3), 3) << "a loop that failed by itself";
        const vexo::MethodChannel channel(share.host().appMessenger(), ShareHost::channelName());
        EXPECT_EQ(runTask(channel.invoke(QStringLiteral("getPayload"))), sharePayloadOf(request));
        runTask(channel.invoke(QString::fromLatin1(c.method)));
        // Comes after the share has already ended. In the cancel case it would turn the outcome
        // from cancelled into sent if the first ending did not win.
        runTask(channel.invoke(QStringLiteral("complete")));
        EXPECT_EQ(ended, std::vector<int>{c.code}) << c.method;
        EXPECT_EQ(share.outcome(), c.code);
        EXPECT_EQ(share.exitCode(0), c.code);
        EXPECT_FALSE(share.host().window().isVisible()) << "the window closes itself";
    }
}

TEST_F(ShareCommandLineTest, TheShareHostPacksIntoAFolderOfItsOwnThatGoesWhenTheShareEnds) {
    XPlugin::Backends backends{[] {
        return std::make_unique<test::MemorySecretBackend>(
            std::make_shared<test::MemorySecretBackend::State>());
    }};
    // Every host in this test shares this parent folder, so each one has to tell its own files
    // from those of the others.
    backends.dropsFolder = dropsFolder();
    // What the program itself keeps there, and what a share that was killed left behind.
    for (const char* file : {"/program-job/Docs.zip", "/share-killed/job/album.zip"}) {
        QFile left(dropsFolder() + QString::fromLatin1(file));
        // The parent folders must exist before the open below can create the file.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(left).absolutePath()));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }

    const struct {
        const char* ending; // "complete", "cancel", or closing the window
    } cases[] = {{"complete"}, {"cancel"}, {"close"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        // The leftover is checked right after construction, before the window is shown, so the
        // constructor has to do the clearing. Only the first round finds share-killed present; the
        // later rounds confirm that it stays gone.
        ShareHost share(ShareRequest{}, backends);
        EXPECT_FALSE(QFileInfo::exists(dropsFolder() + QStringLiteral("/share-killed")))
            << "a share that no longer runs leaves nothing for the next";
        EXPECT_TRUE(QFileInfo::exists(dropsFolder() + QStringLiteral("/program-job/Docs.zip")))
            << "the program's own files stay";
        // The name starts with share-, as the killed share's folder does and program-job does not.
        const QString own = share.dropsFolder();
        ASSERT_TRUE(own.startsWith(dropsFolder() + QStringLiteral("/share-"))) << own.toStdString();
        {
            // A second share running at the same time leaves this one's folder alone.
            ShareHost other(ShareRequest{}, backends);
            // The second host's constructor has just cleared leftovers, so this folder surviving
            // shows that a running share is not mistaken for a dead one. The second host goes at
            // the end of the scope, before this one packs anything.
            EXPECT_TRUE(QFileInfo(own).isDir());
            EXPECT_NE(other.dropsFolder(), own);
        }
        share.show();
        const vexo::MethodChannel drop(share.host().appMessenger(), QStringLiteral("vexo/drop"));
        // Waits for the answer, so the archive is complete before the share is ended.
        const vexo::Value packed = runTask(
            drop.invoke(QStringLiteral("zipDirectory"),
                        vexo::ValueMap{{QStringLiteral("jobId"), QStringLiteral("zip0")},
                                       {QStringLiteral("path"), path(QStringLiteral("album"))}}));
        // An answer without a path becomes an empty string and fails the checks below, instead of
        // reading an empty optional.
        const QString archive = vexo::stringArg(packed, QStringLiteral("path")).value_or(QString());
        EXPECT_TRUE(archive.startsWith(own + u'/')) << archive.toStdString();
        EXPECT_TRUE(QFileInfo(archive).isFile());

        // Closing the window sends nothing over the share channel, so the clean-up must not depend
        // on a complete or cancel call.
        if (QLatin1String(c.ending) == QLatin1String("close")) {
            share.host().window().close();
        } else {
            const vexo::MethodChannel channel(share.host().appMessenger(),
                                              ShareHost::channelName());
            runTask(channel.invoke(QString::fromLatin1(c.ending)));
        }
        // The host is still alive at this point, so the folder has to go at the ending itself and
        // not wait for the destructor.
        EXPECT_FALSE(QFileInfo::exists(own)) << "what the share packed goes when it ends";
    }
    // Six hosts have come and gone by now, two in each of three rounds, and none of them may leave
    // a folder behind.
    EXPECT_EQ(QDir(dropsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("program-job")});
}

// The program runs as orvane-share runs it (the window shown, the event loop until it closes); a
// pack under way when the window closes stops, whether it reads a large file or still walks a
// tree of 200,000 files, and the program ends within a second.
TEST_F(ShareCommandLineTest, ClosingTheWindowStopsAPackUnderWayAndEndsTheProgramWithinASecond) {
    const QString large = path(QStringLiteral("large"));
    ASSERT_TRUE(QDir().mkpath(large));
    {
        QFile big(large + QStringLiteral("/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One block is 1 << 20 bytes, or 1 MiB, and it is written 48 times, which makes a 48 MiB
        // file.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) {
            // The product's low byte repeats every 256 positions and the shifted part changes
            // every 512, so the block is no run of one value. Position 0 gives 0, while position
            // 512 gives 0 ^ 1, which is 1.
            block[i] = char((i * 7919) ^ (i >> 9));
        }
        for (int i = 0; i < 48; ++i) {
            big.write(block);
        }
    }
    const QString huge = path(QStringLiteral("huge"));
    // 200 folders of 1000 empty files each make the 200,000 files, so the work lies in the walk
    // and not in reading data.
    for (int folder = 0; folder < 200; ++folder) {
        const QByteArray inner = QFile::encodeName(huge) + '/' + QByteArray::number(folder);
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(inner)));
        for (int file = 0; file < 1000; ++file) {
            // O_EXCL makes a name that already exists an error, so the count is exact. Each
            // descriptor is closed in the same round, as keeping them all open would exceed the
            // usual limit per process.
            const int fd = ::open((inner + '/' + QByteArray::number(file)).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    XPlugin::Backends backends{[] {
        return std::make_unique<test::MemorySecretBackend>(
            std::make_shared<test::MemorySecretBackend::State>());
    }};
    backends.dropsFolder = dropsFolder();
    const struct {
        const char* name;
        QString folder;
        // Closed once the pack reports progress (it writes the archive); else at once (it walks).
        bool whileWriting;
    } cases[] = {{"a large file", large, true}, {"a tree of 200,000 files", huge, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by pointer so that the host can be destroyed in the middle of the round and its
        // destruction counted in the time limit.
        auto share = std::make_unique<ShareHost>(ShareRequest{}, backends);
        const QString own = share->dropsFolder();
        share->show();
        vexo::MethodChannel drop(share->host().appMessenger(), QStringLiteral("vexo/drop"));
        bool progressed = false;
        // Takes calls that the host sends to the app on the drop channel. Any such call counts as
        // progress, whatever its method, and is answered so that the host is not left waiting.
        drop.setMethodCallHandler([&](const vexo::MethodCall&, vexo::MethodResult result) {
            progressed = true;
            result.success();
        });
        // Stays empty while the pack runs. Afterwards it holds "packed" or an error code, which
        // lets one variable show both that the call was answered and how.
        std::optional<QString> answer;
        // Uses callbacks instead of waiting for the result, because the window has to be closed
        // while this call is still open.
        drop.invokeMethod(
            QStringLiteral("zipDirectory"),
            vexo::ValueMap{{QStringLiteral("jobId"), QStringLiteral("zip0")},
                           {QStringLiteral("path"), c.folder}},
            [&](const vexo::Value&) { answer = QStringLiteral("packed"); },
            [&](std::exception_ptr failure) {
                // An exception_ptr has to be rethrown before its type can be examined. Only a
                // PlatformException carries a code to compare.
                try {
                    std::rethrow_exception(failure);
                } catch (const vexo::PlatformException& error) {
                    answer = error.error().code;
                } catch (...) {
                    answer = QStringLiteral("other");
                }
            });
        // An early answer also ends the wait, so a pack that finished or failed too soon is
        // reported by the next assertion instead of by a timeout.
        ASSERT_TRUE(tovik::test::waitUntil(
            [&] { return answer || (c.whileWriting ? progressed : isZipping(*share, "zip0")); }));
        ASSERT_FALSE(answer.has_value()) << "the pack is under way";

        QElapsedTimer sinceClose;
        // The zero timer fires only once exec() runs the event loop, so the window closes from
        // inside the loop. The clock starts immediately before the close.
        QTimer::singleShot(0, &share->host().window(), [&] {
            sinceClose.start();
            share->host().window().close();
        });
        EXPECT_EQ(share->exec(), kShareCancelled);
        EXPECT_LT(sinceClose.elapsed(), 1000) << "the event loop ends within a second";
        // The cancelled answer may arrive after the loop has returned, so it is awaited before the
        // host is destroyed.
        ASSERT_TRUE(tovik::test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, QStringLiteral("cancelled"));
        // The clock is not restarted, so the second limit covers the loop, the wait for the answer
        // and the destructor together.
        share.reset();
        EXPECT_LT(sinceClose.elapsed(), 1000) << "the program ends within a second";
        EXPECT_FALSE(QFileInfo::exists(own));
    }
}

// Builds the store from the real backends and looks only at its type and service name. Entries are
// looked up by service, so a different name would not find what the program saved.
TEST(ShareHostBackends, TheKeyringIsReadUnderTheProgramsServiceNotTheShareHosts) {
    const auto backend = shareHostBackends().secretStore();
    const auto* keychain = dynamic_cast<const KeychainSecretBackend*>(backend.get());
    ASSERT_NE(keychain, nullptr);
    EXPECT_EQ(keychain->service(), programDesktopId());
    EXPECT_EQ(programDesktopId(), QStringLiteral("tovik"));
}

TEST_F(ShareCommandLineTest, TheProgramExitsWithTwoAndOneLineOnABadCommandLine) {
    const struct {
        QStringList arguments;
    } cases[] = {{{path(QStringLiteral("missing.jpg"))}},
                 {{QStringLiteral("https://example.invalid/a.jpg")}},
                 {{QStringLiteral("--to")}}};
    for (const auto& c : cases) {
        QProcess program;
        // Runs the built binary from the directory that the build passes in as TOVIK_BIN_DIR.
        program.start(QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QStringLiteral("orvane-share")),
                      c.arguments);
        // This is also false when the program could not be started, so a missing binary fails
        // here.
        ASSERT_TRUE(program.waitForFinished(20000));
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), kShareRefused) << c.arguments.join(' ').toStdString();
        const QByteArray error = program.readAllStandardError();
        EXPECT_TRUE(error.startsWith("orvane-share: ")) << error.toStdString();
        // The refusal text has no newline of its own, so exactly one here means one line and no
        // other output on standard error.
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
