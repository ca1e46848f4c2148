#include "native/vexo/file_bookmark.h"
#include "native/vexo/file_plugin.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane {
namespace {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(FileBookmark, ResolvesTheSameFileAndTellsAReplacedOneFromAMissingOne) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("报告 1.txt"));
    writeFile(path, "first");
    const auto bookmark = FileBookmark::make(path);
    ASSERT_TRUE(bookmark);

    auto resolved = std::get<FileBookmark::Resolved>(FileBookmark::resolve(*bookmark));
    EXPECT_EQ(resolved.path, path);
    EXPECT_FALSE(resolved.stale);

    // Another file put at the same path: still found, but stale. The old file is kept alive
    // under another name so the new one cannot reuse its inode.
    ASSERT_TRUE(QFile::rename(path, folder.filePath(QStringLiteral("kept"))));
    writeFile(path, "second");
    resolved = std::get<FileBookmark::Resolved>(FileBookmark::resolve(*bookmark));
    EXPECT_EQ(resolved.path, path);
    EXPECT_TRUE(resolved.stale);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(std::holds_alternative<FileBookmark::Unresolved>(FileBookmark::resolve(*bookmark)));
    EXPECT_FALSE(FileBookmark::make(path)) << "no bookmark for a missing file";
}

TEST(FileBookmark, MalformedBytesNeverResolve) {
    QTemporaryDir folder;
    const auto good = *FileBookmark::make(folder.path());
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("VXBM"),
        good.left(good.size() - 1), // truncated path
        good + "x",                 // trailing bytes
        QByteArray("XXBM") + good.mid(4),
        good.left(4) + char(2) + good.mid(5), // unknown version
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const auto result = FileBookmark::resolve(bytes);
        ASSERT_TRUE(std::holds_alternative<FileBookmark::Unresolved>(result));
        EXPECT_EQ(std::get<FileBookmark::Unresolved>(result).reason, QStringLiteral("malformed"));
    }
}

class FilePluginTest : public ::testing::Test {
protected:
    void install(ScopedAccess::AccessProbe probe = {}) {
        plugin = std::make_shared<FilePlugin>(std::move(probe));
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }

    Value call(const QString& method, const Value& arguments) {
        return runTask(channel.invoke(method, arguments));
    }

    vexo::PlatformError failure(const QString& method, const Value& arguments) {
        try {
            call(method, arguments);
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << method.toStdString() << " did not fail";
        return {};
    }

    Value begin(const QByteArray& bookmark) {
        return call(QStringLiteral("beginScopedAccess"), ValueMap{{"bookmark", Value(bookmark)}});
    }
    void end(const QString& path) {
        call(QStringLiteral("endScopedAccess"), ValueMap{{"path", Value(path)}});
    }

    QTemporaryDir folder;
    vexo::MessengerPair messengers;
    std::shared_ptr<FilePlugin> plugin;
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/file")};
};

TEST_F(FilePluginTest, BeginsAndEndsAreCountedPerPath) {
    install();
    const QString path = folder.filePath(QStringLiteral("a.pdf"));
    writeFile(path, "pdf");
    const auto bookmark = *FileBookmark::make(path);

    EXPECT_EQ(begin(bookmark), Value(ValueMap{{"path", Value(path)}}));
    EXPECT_EQ(begin(bookmark), Value(ValueMap{{"path", Value(path)}}));
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 2);

    end(folder.path() + QStringLiteral("/./a.pdf")); // another spelling finds no entry
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 2);
    end(path);
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 1);
    end(path);
    end(path); // one more than began: nothing changes
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 0);
}

TEST_F(FilePluginTest, AStaleBookmarkIsAnsweredWithAFreshOne) {
    install();
    const QString path = folder.filePath(QStringLiteral("b.txt"));
    writeFile(path, "old");
    const auto bookmark = *FileBookmark::make(path);
    ASSERT_TRUE(QFile::rename(path, folder.filePath(QStringLiteral("kept"))));
    writeFile(path, "new");

    const auto answer = begin(bookmark);
    EXPECT_EQ(vexo::stringArg(answer, QStringLiteral("path")), path);
    const auto fresh = vexo::bytesArg(answer, QStringLiteral("bookmark"));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(std::get<FileBookmark::Resolved>(FileBookmark::resolve(*fresh)).stale);
}

TEST_F(FilePluginTest, FailuresAnswerTheirCodesAndOpenNothing) {
    bool readable = true;
    install([&](const QString&) { return readable; });
    const QString path = folder.filePath(QStringLiteral("c.txt"));
    writeFile(path, "c");
    const auto bookmark = *FileBookmark::make(path);

    struct Case {
        const char* name;
        QString method;
        Value arguments;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {"no arguments", "beginScopedAccess", Value(), "bad_args", "bookmark is required"},
        {"bookmark as text", "beginScopedAccess", ValueMap{{"bookmark", Value("abc")}}, "bad_args",
         "bookmark is required"},
        {"malformed", "beginScopedAccess", ValueMap{{"bookmark", Value(QByteArray("junk"))}},
         "stale_bookmark", "could not resolve bookmark: malformed"},
        {"end without a path", "endScopedAccess", Value(), "bad_args", "path is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.method, c.arguments),
                  (vexo::PlatformError{c.code, c.message, Value()}));
    }

    readable = false;
    EXPECT_EQ(
        failure(QStringLiteral("beginScopedAccess"), ValueMap{{"bookmark", Value(bookmark)}}).code,
        QStringLiteral("access_denied"));
    EXPECT_EQ(plugin->scopedAccess().openCount(path), 0);

    ASSERT_TRUE(QFile::remove(path));
    const auto gone =
        failure(QStringLiteral("beginScopedAccess"), ValueMap{{"bookmark", Value(bookmark)}});
    EXPECT_EQ(gone.code, QStringLiteral("stale_bookmark"));
    const QString reason = gone.message.value_or(QString());
    EXPECT_TRUE(reason.startsWith(QStringLiteral("could not resolve bookmark: ")));
    EXPECT_GT(reason.size(), QStringLiteral("could not resolve bookmark: ").size());
}

} // namespace
} // namespace orvane
