#include "native/app/share_host.h"
#include "native/vexo/keychain_secret_backend.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

class ShareCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(QStringLiteral("photo.jpg"), QByteArray::fromHex("ffd8ffe000104a464946"));
        writeFile(QStringLiteral("notes.txt"), "tea notes\n");
        QDir(dir.path()).mkpath(QStringLiteral("album/inner"));
        writeFile(QStringLiteral("album/inner/a.txt"), "a");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::variant<ShareRequest, ShareRefusal> parse(const QStringList& arguments) {
        return parseShareCommandLine(arguments, drops.path() + QStringLiteral("/vexo_drops"));
    }

    QTemporaryDir dir;
    QTemporaryDir drops;
};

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
    EXPECT_EQ(
        sharePayloadOf(request),
        vexo::Value(vexo::ValueMap{{QStringLiteral("items"), request.items},
                                   {QStringLiteral("conversationId"), QStringLiteral("G-4")}}));
}

TEST_F(ShareCommandLineTest, AFolderIsZippedIntoThePrivateDropsFolder) {
    const auto parsed = parse({path(QStringLiteral("album"))});
    ASSERT_TRUE(std::holds_alternative<ShareRequest>(parsed));
    const auto& item = std::get<ShareRequest>(parsed).items.at(0);
    const QString archive = vexo::stringArg(item, QStringLiteral("path")).value_or(QString());
    EXPECT_TRUE(archive.startsWith(drops.path() + QStringLiteral("/vexo_drops/")))
        << archive.toStdString();
    EXPECT_EQ(vexo::stringArg(item, QStringLiteral("name")), QStringLiteral("album.zip"));
    EXPECT_EQ(vexo::stringArg(item, QStringLiteral("mimeType")), QStringLiteral("application/zip"));
    EXPECT_TRUE(QFile::exists(archive));
}

TEST_F(ShareCommandLineTest, BadCommandLinesAreRefusedWithOneLine) {
    QFile unreadable(path(QStringLiteral("secret.txt")));
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.close();
    unreadable.setPermissions({});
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
        const auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<ShareRefusal>(parsed)) << c.line;
        const QString line = std::get<ShareRefusal>(parsed).line;
        EXPECT_TRUE(line.startsWith(QStringLiteral("orvane-share: "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.line))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    }
    EXPECT_EQ(kShareRefused, 2);
}

TEST_F(ShareCommandLineTest, TheChannelEndsTheShareOnceWithItsExitCode) {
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
        std::vector<int> ended;
        share.onEnded = [&](int code) { ended.push_back(code); };
        share.show();
        EXPECT_EQ(share.exitCode(0), kShareCancelled) << "a window closed before the end";
        EXPECT_EQ(share.exitCode(3), 3) << "a loop that failed by itself";
        const vexo::MethodChannel channel(share.host().appMessenger(), ShareHost::channelName());
        EXPECT_EQ(runTask(channel.invoke(QStringLiteral("getPayload"))), sharePayloadOf(request));
        runTask(channel.invoke(QString::fromLatin1(c.method)));
        runTask(channel.invoke(QStringLiteral("complete")));
        EXPECT_EQ(ended, std::vector<int>{c.code}) << c.method;
        EXPECT_EQ(share.outcome(), c.code);
        EXPECT_EQ(share.exitCode(0), c.code);
        EXPECT_FALSE(share.host().window().isVisible()) << "the window closes itself";
    }
}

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
        program.start(QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QStringLiteral("orvane-share")),
                      c.arguments);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), kShareRefused) << c.arguments.join(' ').toStdString();
        const QByteArray error = program.readAllStandardError();
        EXPECT_TRUE(error.startsWith("orvane-share: ")) << error.toStdString();
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
