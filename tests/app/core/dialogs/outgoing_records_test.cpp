/*
 * Checks how outgoing messages are put together and how queued steps are run one after another.
 * The first tests build media types, client message ids, attributes and content records from plain
 * values and read the results back. The last two put coroutine steps into SerialChains and record
 * their progress in a trail, with a Gate holding one step open until the test releases it. Neither
 * an account nor the simulator takes part.
 */
#include "app/core/dialogs/outgoing_records.h"
#include "app/services/serial_chains.h"
#include "tests/support/run_task.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tovik;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

TEST(OutgoingRecords, MimeTypeFollowsTheLastExtensionWhateverItsCase) {
    // Only what follows the last dot decides, so photo.png.exe is not an image. A missing, empty
    // or unknown extension falls back to application/octet-stream.
    const std::vector<std::pair<QString, QString>> cases{
        {"photo.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"shot.png", "image/png"},
        {"x.gif", "image/gif"},
        {"x.webp", "image/webp"},
        {"x.HEIC", "image/heic"},
        {"clip.mp4", "video/mp4"},
        {"clip.MOV", "video/quicktime"},
        {"clip.webm", "video/webm"},
        {"paper.pdf", "application/pdf"},
        {"archive.tar.gz", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"name.", "application/octet-stream"},
        {"photo.png.exe", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases) {
        EXPECT_EQ(mimeFromFileName(name), mime) << name.toStdString();
    }
}

TEST(OutgoingRecords, ClientMessageIdsAreTimeDashRandomInBase36) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = newClientMessageId();
        const auto parts = id.split(QLatin1Char('-'));
        ASSERT_EQ(parts.size(), 2) << id.toStdString();
        bool ok = false;
        const auto random = parts[1].toLongLong(&ok, 36);
        ASSERT_TRUE(ok);
        EXPECT_LT(random, 0xffffff);
        // Parsing alone would accept padding such as 00a, so the number is encoded again and has
        // to give the same characters.
        EXPECT_EQ(parts[1], toBase36(static_cast<std::uint64_t>(random))) << "no leading zeros";
        // The bound tells the unit: a present time is above 1.6e15 in microseconds but only about
        // 1.6e12 in milliseconds, which would fail.
        EXPECT_GT(parts[0].toLongLong(&ok, 36), 1'600'000'000'000'000LL) << "microseconds";
        seen.insert(id);
    }
    // Ids made in a tight loop can fall into the same microsecond, and then only the random part
    // keeps them apart.
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(toBase36(0), "0");
    // 35 is the last value with one digit; 36 is 1 * 36 + 0 and needs two.
    EXPECT_EQ(toBase36(35), "z");
    EXPECT_EQ(toBase36(36), "10");
    EXPECT_EQ(thumbnailFileName("abc-1"), "thumb_abc-1.webp");
}

TEST(OutgoingRecords, AttributeOfFindsTheFirstOfItsKind) {
    proto::Text caption;
    caption.setText("hello");
    // Two replies are given so that the lookup has to choose: the first, 7, wins over 9. A kind
    // that is absent gives an empty result.
    const MessageAttributes attributes{CaptionAttribute{caption}, ReplyAttribute{7},
                                       ReplyAttribute{9}};
    ASSERT_TRUE(attributeOf<ReplyAttribute>(attributes));
    EXPECT_EQ(attributeOf<ReplyAttribute>(attributes)->messageId, 7);
    EXPECT_EQ(attributeOf<CaptionAttribute>(attributes)->caption.text(), "hello");
    EXPECT_FALSE(attributeOf<ReplyAttribute>({}));
}

TEST(OutgoingRecords, TextContentCarriesTheTextAndItsEntities) {
    proto::TextEntity bold;
    bold.setOffset(0);
    bold.setLength(2);
    // Going through the bytes shows that the entities survive encoding, not just that they were
    // set on the record.
    const auto content = proto::Content::fromBytes(textContent("hi there", {bold}).toBytes());
    const auto* text = std::get_if<proto::ContentContentText>(&content.content());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text.text(), "hi there");
    ASSERT_EQ(text->text.entities().size(), 1u);
    EXPECT_EQ(text->text.entities()[0].length(), 2);
}

TEST(OutgoingRecords, MediaContentIsAVideoWhenThePreviewHasADurationWhateverTheName) {
    const QByteArray iv(16, '\x01');
    const QByteArray key(32, '\x02');
    OutgoingMediaPreview preview{.width = 640,
                                 .height = 480,
                                 .size = 1234,
                                 .inlinePreview = "tiny",
                                 .durationMs = std::nullopt};
    const auto photo = mediaContent(std::nullopt, "shot.png", iv, key, preview);
    const auto* image = std::get_if<proto::ContentContentImage>(&photo.content());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image.file().fileType(), "image/png");
    EXPECT_EQ(image->image.file().width(), 640);
    EXPECT_EQ(image->image.file().file().size(), 1234);
    EXPECT_FALSE(image->image.file().file().hasChecksum()) << "filled in when it goes out";
    EXPECT_EQ(image->image.thumbnail().thumbData().toByteArray(), "tiny");

    preview.durationMs = 5000;
    // The duration alone turns this into a video. The file type still follows the name, so the
    // clip carries image/jpeg.
    const auto clip = mediaContent(std::nullopt, "still.jpg", iv, key, preview);
    const auto* video = std::get_if<proto::ContentContentVideo>(&clip.content());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->video.duration(), 5000);
    EXPECT_EQ(video->video.file().fileType(), "image/jpeg");
}

TEST(OutgoingRecords, DocumentsAndThumbnailsDescribeTheirFiles) {
    const auto document = fileContent(std::nullopt, "paper.pdf", 99, QByteArray(16, 'i'),
                                      QByteArray(32, 'k'), QByteArray(16, 'c'), "f1");
    const auto* file = std::get_if<proto::ContentContentFile>(&document.content());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->file.file().fileType(), "application/pdf");
    // A document leaves the width unset, which a reader can tell apart from a width of 0.
    EXPECT_FALSE(file->file.file().hasWidth());
    EXPECT_EQ(file->file.file().file().fileId(), "f1");
    EXPECT_EQ(file->file.file().file().size(), 99);

    // The height comes well before the width in the arguments: 90 is the height and 160, at the
    // very end, the width.
    const auto thumb = thumbnailFile(QByteArray(16, 'c'), "abc-1", "t1", 90, QByteArray(16, 'i'),
                                     QByteArray(32, 'k'), 321, 160);
    EXPECT_EQ(thumb.file().name(), "thumb_abc-1.webp");
    EXPECT_EQ(thumb.fileType(), "image/webp");
    EXPECT_EQ(thumb.width(), 160);
    EXPECT_EQ(thumb.height(), 90);
}

// A step that finishes when the test says so.
struct Gate {
    // A step that awaits wait stays suspended until open is completed. The steps capture the gate
    // and the trail by reference, so both must live until the chain has run out.
    vexo::Promise<void> open;
    QCoro::Task<void> wait() const { co_await open.result(); }
};

TEST(SerialChains, StepsOfOneKeyRunInOrderAndFailuresDoNotBlock) {
    SerialChains chains;
    QStringList trail;
    Gate first;
    // On an idle chain append runs the step at once up to its first suspension, which is why "a1
    // start" is in the trail before any waiting.
    chains.append("a", [&]() -> QCoro::Task<void> {
        trail << "a1 start";
        co_await first.wait();
        trail << "a1 end";
    });
    chains.append("a", [&]() -> QCoro::Task<void> {
        trail << "a2";
        throw std::runtime_error("step failed");
        // Never reached, but its presence makes the lambda a coroutine, so the exception ends up
        // in the task instead of leaving the call directly.
        co_return;
    });
    chains.append("a", [&]() -> QCoro::Task<void> {
        trail << "a3";
        co_return;
    });
    chains.append("b", [&]() -> QCoro::Task<void> {
        trail << "b1";
        co_return;
    });
    EXPECT_EQ(trail, QStringList({"a1 start", "b1"})) << "b does not wait for a";
    // The key stays busy while a1 is suspended and a2 and a3 wait behind it; it is free only after
    // the last step, despite the failure of a2.
    EXPECT_TRUE(chains.busy("a"));
    first.open.complete();
    ASSERT_TRUE(waitUntil([&] { return trail.size() == 5; }));
    EXPECT_EQ(trail, QStringList({"a1 start", "b1", "a1 end", "a2", "a3"}));
    EXPECT_FALSE(chains.busy("a"));
}

TEST(SerialChains, ADroppedChainRunsOutWhileNewStepsStartAtOnce) {
    SerialChains chains;
    QStringList trail;
    Gate held;
    chains.append("a", [&]() -> QCoro::Task<void> {
        co_await held.wait();
        trail << "old";
    });
    // Dropping forgets the chain without cancelling its step: "old" is still written once the gate
    // opens, but the next append has nothing to wait for.
    chains.drop("a");
    chains.append("a", [&]() -> QCoro::Task<void> {
        trail << "new";
        co_return;
    });
    EXPECT_EQ(trail, QStringList({"new"}));
    held.open.complete();
    ASSERT_TRUE(waitUntil([&] { return trail.size() == 2; }));
}

} // namespace TOVIK_UNITY_ID
} // namespace
