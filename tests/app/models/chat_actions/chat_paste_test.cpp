/*
 * Checks what happens to pasted content: one test writes real files below a temporary root, the
 * others drive ChatPaste through a fake host. The fixture's members serve both as the fake's input
 * (files, image, open) and as its record (sentFiles, written, composed), and host() binds lambdas
 * to them. A test therefore sets the input, runs attempt() to its end and then reads the record.
 */
#include "app/core/platform/private_temp_root.h"
#include "app/models/chat_actions/chat_paste.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with non-empty bytes.
QByteArray pasteFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PastedImageTest, GoesToANewPrivateFileAndNeverFollowsAPlantedLink) {
    QTemporaryDir dir;
    const PrivateTempRoot root = PrivateTempRoot::openAt(dir.filePath("tmp"));
    const QString first = writePastedImage(root, "png-1", 123us);
    EXPECT_EQ(QFileInfo(first).fileName(), "paste_123.png");
    EXPECT_EQ(QFileInfo(first).dir().path(), root.folder(PrivateTempRoot::kPaste));
    EXPECT_EQ(pasteFileBytes(first), "png-1");
    EXPECT_EQ(QFile::permissions(first) & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The same timestamp again: paste_123.png is taken, so the second file gets the suffix -1 and
    // the first keeps its bytes.
    const QString second = writePastedImage(root, "png-2", 123us);
    EXPECT_EQ(QFileInfo(second).fileName(), "paste_123-1.png");
    EXPECT_EQ(pasteFileBytes(first), "png-1");

    const QString target = dir.filePath("victim");
    // The link dangles, as nothing creates its target. Writing through it would create the target,
    // so the missing target below shows that the occupied name was passed over.
    ASSERT_TRUE(
        QFile::link(target, QDir(root.folder(PrivateTempRoot::kPaste)).filePath("paste_124.png")));
    const QString third = writePastedImage(root, "png-3", 124us);
    EXPECT_EQ(QFileInfo(third).fileName(), "paste_124-1.png");
    EXPECT_FALSE(QFile::exists(target));
}

class ChatPasteTest : public ::testing::Test {
protected:
    QCoro::Task<QList<vexo::XClipboardFile>> readFiles() {
        // Closes the screen in the middle of an attempt, which a check of open made only before
        // the read would miss.
        if (closeWhileReading) {
            open = false;
        }
        co_return QList<vexo::XClipboardFile>(files); // a copy: the fixture keeps its own
    }
    QCoro::Task<std::optional<QByteArray>> readImage() {
        co_return std::optional<QByteArray>(image);
    }
    QCoro::Task<void> sendFiles(QList<vexo::XClipboardFile> sent) {
        sentFiles += sent;
        co_return;
    }
    QCoro::Task<void> compose(QString path) {
        composed.push_back(path);
        co_return;
    }

    ChatPaste::Host host() {
        ChatPaste::Host h;
        h.readFiles = [this] { return readFiles(); };
        h.readImage = [this] { return readImage(); };
        h.open = [this] { return open; };
        h.sendFiles = [this](QList<vexo::XClipboardFile> f) { return sendFiles(std::move(f)); };
        h.writeImage = [this](const QByteArray& png) {
            written.push_back(png);
            return QStringLiteral("/private/paste_1.png");
        };
        h.composeImage = [this](QString path) { return compose(std::move(path)); };
        return h;
    }

    QList<vexo::XClipboardFile> files;
    std::optional<QByteArray> image;
    bool open = true;
    bool closeWhileReading = false;
    QList<vexo::XClipboardFile> sentFiles;
    std::vector<QByteArray> written;
    std::vector<QString> composed;
    // Declared last so that it is destroyed first, before the members its host lambdas reach
    // through this.
    ChatPaste paste{host()};
};

TEST_F(ChatPasteTest, FilesGoTheWayOfDroppedFilesBeforeAnyImage) {
    files = {{"/home/a/report.pdf", "report.pdf", std::nullopt}};
    // Both kinds are on offer; with files present the image must not even be written.
    image = QByteArray("png");
    EXPECT_TRUE(test::runTask(paste.attempt()));
    EXPECT_EQ(sentFiles, files);
    EXPECT_TRUE(written.empty());
}

TEST_F(ChatPasteTest, AnImageIsWrittenAndComposed) {
    image = QByteArray("png");
    EXPECT_TRUE(test::runTask(paste.attempt()));
    EXPECT_EQ(written, std::vector<QByteArray>{"png"});
    EXPECT_EQ(composed, std::vector<QString>{"/private/paste_1.png"});
}

TEST_F(ChatPasteTest, NothingToPasteOrAClosedScreenTakesNothing) {
    EXPECT_FALSE(test::runTask(paste.attempt()));
    files = {{"/home/a/report.pdf", "report.pdf", std::nullopt}};
    // Now there is a file to send, but the screen has closed by the time the read returns, so
    // attempt() must still answer false.
    closeWhileReading = true;
    EXPECT_FALSE(test::runTask(paste.attempt()));
    EXPECT_TRUE(sentFiles.empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
