#include "native/vexo/drop_plugin.h"
#include "native/vexo/file_bookmark.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane {
namespace {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

void writeDropFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DropPluginTest : public ::testing::Test {
protected:
    DropPluginTest() {
        plugin = std::make_shared<DropPlugin>(drops());
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
        // The application's side of "zipProgress".
        channel.setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult) {
            if (call.method == QLatin1String("zipProgress")) {
                fractions << vexo::doubleArg(call.arguments, QStringLiteral("fraction")).value();
                if (onProgress) {
                    onProgress();
                }
            }
        });
    }

    QString drops() const { return work.filePath(QStringLiteral("tmp/vexo_drops")); }

    QString makeFolder(const QString& name, qsizetype bigFileBytes = 10) {
        const QString folder = work.filePath(name);
        QDir().mkpath(folder + QStringLiteral("/sub"));
        QByteArray bytes(bigFileBytes, Qt::Uninitialized);
        QRandomGenerator generator(3);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bigFileBytes / 4);
        writeDropFile(folder + QStringLiteral("/sub/big.bin"), bytes);
        return folder;
    }

    Value zip(const QString& jobId, const QString& path) {
        return runTask(channel.invoke(QStringLiteral("zipDirectory"),
                                      ValueMap{{"jobId", Value(jobId)}, {"path", Value(path)}}));
    }

    vexo::PlatformError zipFailure(const Value& arguments) {
        try {
            runTask(channel.invoke(QStringLiteral("zipDirectory"), arguments));
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << "zipDirectory did not fail";
        return {};
    }

    QStringList jobFolders() const {
        return QDir(drops()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir work;
    vexo::MessengerPair messengers;
    std::shared_ptr<DropPlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/drop")};
    QList<double> fractions;
    std::function<void()> onProgress;
};

TEST_F(DropPluginTest, AFolderBecomesAnArchiveInAPrivateFolderOfItsOwn) {
    const QString photos = makeFolder(QStringLiteral("Photos"), 2'000'000);
    const Value answer = zip(QStringLiteral("job-1"), photos);

    const QString path = vexo::stringArg(answer, QStringLiteral("path")).value_or(QString());
    EXPECT_EQ(vexo::stringArg(answer, QStringLiteral("name")), QStringLiteral("Photos.zip"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    const QFileInfo jobFolder(QFileInfo(path).absolutePath());
    EXPECT_EQ(jobFolder.absolutePath(), drops());
    EXPECT_EQ(QFileInfo(drops()).permissions() & 0x0077, 0) << "only the owner may look inside";
    EXPECT_FALSE(plugin->isZipping(QStringLiteral("job-1")));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_LE(fractions.size(), 201);
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);

    // A second job of the same folder gets a folder of its own.
    const Value again = zip(QStringLiteral("job-2"), photos);
    EXPECT_NE(vexo::stringArg(again, QStringLiteral("path")), path);
    EXPECT_EQ(jobFolders().size(), 2);
}

TEST_F(DropPluginTest, CancellingAJobAnswersCancelledAndLeavesNothing) {
    const QString folder = makeFolder(QStringLiteral("Videos"), 24'000'000);
    onProgress = [&] {
        onProgress = nullptr;
        EXPECT_EQ(runTask(channel.invoke(QStringLiteral("cancelZip"), Value("job-9"))), Value());
    };
    const auto failure = zipFailure(ValueMap{{"jobId", Value("job-9")}, {"path", Value(folder)}});
    EXPECT_EQ(failure.code, QStringLiteral("cancelled"));
    EXPECT_TRUE(jobFolders().isEmpty());
}

TEST_F(DropPluginTest, BadCallsAndFailedPackingAnswerTheirCodes) {
    EXPECT_EQ(zipFailure(ValueMap{{"path", Value("/x")}}),
              (vexo::PlatformError{"bad_args", "zipDirectory requires jobId and path", Value()}));
    EXPECT_EQ(zipFailure(ValueMap{{"jobId", Value("j")}, {"path", Value(42)}}).code,
              QStringLiteral("bad_args"));
    // Cancelling with a map, or an unknown id, changes nothing and answers null.
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("cancelZip"), ValueMap{{"jobId", "j"}})),
              Value());
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("cancelZip"), Value("nobody"))), Value());

    const auto missing = zipFailure(
        ValueMap{{"jobId", Value("j")}, {"path", Value(work.filePath(QStringLiteral("gone")))}});
    EXPECT_EQ(missing.code, QStringLiteral("zip_failed"));
    EXPECT_TRUE(jobFolders().isEmpty()) << "a failed job leaves no folder behind";
}

TEST_F(DropPluginTest, AStaleBookmarkFallsBackToThePath) {
    const QString folder = makeFolder(QStringLiteral("Docs"));
    const auto bookmark = *FileBookmark::make(folder);
    ASSERT_TRUE(QDir().rename(folder, work.filePath(QStringLiteral("Moved"))));
    makeFolder(QStringLiteral("Docs"));
    const Value answer = runTask(channel.invoke(
        QStringLiteral("zipDirectory"),
        ValueMap{{"jobId", Value("b")}, {"path", Value(folder)}, {"bookmark", Value(bookmark)}}));
    EXPECT_EQ(vexo::stringArg(answer, QStringLiteral("name")), QStringLiteral("Docs.zip"));
}

} // namespace
} // namespace orvane
