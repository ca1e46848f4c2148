// Preparing photos to send, without the host: the probes answer nothing, so every preview and
// thumbnail is decoded in process, as the preparation falls back to it.

#include "app/services/media_encoding.h"
#include "app/services/outgoing_media.h"
#include "app/widgets/image_decoder.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// QBuffer writes straight into the local array and has to be opened before QImage can save through
// it. The save result is not checked, so a format that Qt cannot write gives back an array without
// a picture.
QByteArray encodedPicture(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Red top-left quarter on blue: shows where the picture's corner went.
QImage redCornerPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The painter is a temporary, so it is destroyed at the end of this statement and painting has
    // ended before the image is returned. The halves use integer division: an 8x8 picture gets a
    // 4x4 red corner.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::red);
    return image;
}

// The staged WebP as the app's own decoder shows it.
QImage decodedWebPFile(const QString& path) {
    try {
        return decodeImage(test::readFile(path));
    } catch (const ImageDecodeError&) {
        // A null image has size 0x0, so a staged file that does not decode shows up as a failed
        // size check in the caller instead of an exception that ends the test.
        return {};
    }
}

// The limits are loose because the colour has been through lossy JPEG and WebP encoding and is no
// longer exactly 255, 0, 0. Pure blue fails both halves of the test.
bool outgoingReddish(QRgb pixel) {
    return qRed(pixel) > 180 && qBlue(pixel) < 90;
}

class OutgoingMediaTest : public ::testing::Test {
protected:
    // Loops call this with the same name for each case, so the code under test has to judge the
    // bytes written last and not the name.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = sources.filePath(name);
        orvane::test::writeBytes(path, bytes);
        return path;
    }
    // Reads the directory anew on each call. Hidden files are not listed, since the filter does
    // not ask for them.
    QStringList staged() const { return QDir(staging.path()).entryList(QDir::Files); }

    // Sources and staged output live in separate directories, so a source file can never be
    // counted as something the preparation staged.
    QTemporaryDir sources;
    QTemporaryDir staging;
};

TEST_F(OutgoingMediaTest, RecognisesTheAnimationsThatAreSentUnchanged) {
    // The cut at 33 is the end of the PNG header chunk: 8 signature bytes, then 4 for length, 4
    // for type, 13 of data and 4 of checksum. The inserted chunk has length 8, its type, 8 data
    // bytes and a zeroed checksum. Its literal is split because \x08 would otherwise swallow the
    // following "ac" as hex digits, and the explicit size 8 keeps the leading zero bytes.
    const QByteArray png = encodedPicture(redCornerPicture({8, 8}), "PNG");
    // An animation chunk goes right after the header chunk, before the image data.
    const QByteArray animatedPng = png.left(33) +
                                   QByteArray("\0\0\0\x08"
                                              "acTL",
                                              8) +
                                   QByteArray(8, '\0') + QByteArray(4, '\0') + png.mid(33);
    // Builds 12 bytes of RIFF header, 4 of chunk name and 4 of chunk size, which puts the flags
    // byte at offset 20. That is why left(20) in the cases below ends exactly before the flags.
    const auto webpHead = [](const char* chunk, char flags) {
        QByteArray head("RIFF\0\0\0\0WEBP", 12);
        head += chunk;
        head += QByteArray(4, '\0');
        head += flags;
        return head + QByteArray(10, '\0');
    };
    // The pairs differ in one respect at a time: the same flag value 0x02 counts in a VP8X chunk
    // but not in a "VP8 " one, where that byte is not a flags field. A GIF counts as an animation
    // even with a single frame.
    const struct {
        const char* name;
        QByteArray bytes;
        bool animated;
    } cases[] = {
        {"a GIF of one frame", QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14), true},
        {"a PNG with an animation chunk", animatedPng, true},
        {"a still PNG", png, false},
        {"a JPEG", encodedPicture(redCornerPicture({8, 8}), "JPEG"), false},
        {"an extended WebP with the animation flag", webpHead("VP8X", 0x02), true},
        {"an extended WebP without it", webpHead("VP8X", 0x10), false},
        {"a simple lossy WebP", webpHead("VP8 ", 0x02), false},
        {"an extended WebP cut before its flags", webpHead("VP8X", 0x02).left(20), false},
        {"three bytes", QByteArray("GIF"), false},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(isAnimationFormat(file(QStringLiteral("picture"), example.bytes)),
                  example.animated)
            << example.name;
    }
}

TEST_F(OutgoingMediaTest, NamesAndSizes) {
    const struct {
        QString source;
        QString sent;
    } names[] = {{"IMG_1.JPG", "IMG_1.webp"}, {".hidden", ".hidden.webp"}, {"noext", "noext.webp"}};
    // The leading dot of ".hidden" does not start an extension, so the whole name is kept and the
    // new suffix is added after it.
    for (const auto& name : names) {
        EXPECT_EQ(webpNameOf(name.source), name.sent);
    }
    // The longer side is brought down to the limit and the other follows: 3000 * 100 / 4000 = 75.
    // A picture already inside the limit is not enlarged, and 1 * 100 / 1000 is held at 1 so that
    // no side vanishes.
    EXPECT_EQ(fittedSize(4000, 3000, 100), QSize(100, 75));
    EXPECT_EQ(fittedSize(50, 20, 100), QSize(50, 20));
    EXPECT_EQ(fittedSize(1000, 1, 100), QSize(100, 1));
}

// Every stored turn of a JPEG arrives upright, whichever way its encode goes (even sides take
// the JPEG's own samples, odd ones decoded pixels), with the preview and thumbnail sizes.
TEST_F(OutgoingMediaTest, APhotoIsStagedUprightWithItsPreviewAndThumbnail) {
    // Orientation 6 turns the stored picture a quarter clockwise, so its top-left corner ends at
    // the top right; 3 sends it to the bottom right and 8 to the bottom left. The thumbnail's
    // longer side is 1280, so 1600x1200 gives 1280x960, while a picture whose longer side is
    // exactly 1280 gets none.
    const struct {
        QSize stored;
        int orientation;
        QSize upright;
        QPoint redAt; // a point inside the red corner once upright
        std::optional<QSize> thumbnail;
    } cases[] = {
        {{1600, 1200}, 1, {1600, 1200}, {100, 100}, QSize(1280, 960)},
        {{1600, 1200}, 6, {1200, 1600}, {1100, 100}, QSize(960, 1280)},
        {{1601, 1201}, 6, {1201, 1601}, {1100, 100}, QSize(960, 1280)},
        {{1600, 1200}, 3, {1600, 1200}, {1500, 1100}, QSize(1280, 960)},
        {{1280, 960}, 8, {960, 1280}, {100, 1200}, std::nullopt},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(testing::Message() << example.stored.width() << "x" << example.stored.height()
                                        << " turned " << example.orientation);
        const QString path = file(QStringLiteral("IMG_2.JPG"),
                                  orvane::test::jpegWithOrientation(
                                      redCornerPicture(example.stored), example.orientation, 90));
        const OutgoingImageFromFile photo(path);
        const OutgoingMediaPreview preview = test::runTask(photo.preview());
        EXPECT_EQ(QSize(preview.width, preview.height), example.upright);
        EXPECT_EQ(photo.fileName(), QStringLiteral("IMG_2.webp"));
        const auto thumbnail = test::runTask(photo.thumbSource());
        // Must stop the test on a mismatch, because the expected size is dereferenced below
        // whenever a thumbnail came back.
        ASSERT_EQ(thumbnail.has_value(), example.thumbnail.has_value());
        if (thumbnail) {
            EXPECT_EQ(QImage::fromData(*thumbnail, "PNG").size(), *example.thumbnail);
        }
        const QString staged = test::runTask(photo.resolveFile(staging.path()));
        EXPECT_TRUE(staged.endsWith(QStringLiteral("_IMG_2.webp")));
        const QImage sent = decodedWebPFile(staged);
        // The size has to be right before a pixel is read, since redAt lies outside a picture that
        // was not turned or did not decode.
        ASSERT_EQ(sent.size(), example.upright);
        EXPECT_TRUE(outgoingReddish(sent.pixel(example.redAt)));
        QFile::remove(staged);
    }
}

// One pixel over the limit is enough for a thumbnail. The short side becomes 100 * 1280 / 1281,
// about 99.9, which rounds back to 100.
TEST_F(OutgoingMediaTest, AWideStripGetsAThumbnailOfItsLongerSide) {
    const QString path =
        file(QStringLiteral("strip.png"), encodedPicture(redCornerPicture({1281, 100}), "PNG"));
    const OutgoingImageFromFile photo(path);
    const auto thumbnail = test::runTask(photo.thumbSource());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(QImage::fromData(*thumbnail, "PNG").size(), QSize(1280, 100));
}

TEST_F(OutgoingMediaTest, APictureThatDoesNotDecodeFailsAndStagesNothing) {
    const QByteArray jpeg = encodedPicture(redCornerPicture({640, 480}), "JPEG");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a picture", QByteArray("just some words, not a picture at all")},
        {"a JPEG cut inside its header", jpeg.left(60)},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        const OutgoingImageFromFile photo(file(QStringLiteral("broken.jpg"), example.bytes));
        // Staging and previewing are tried separately on the same object, so each has to report
        // the failure itself, and the failed staging may not leave a partial file behind.
        EXPECT_ANY_THROW(test::runTask(photo.resolveFile(staging.path())));
        EXPECT_ANY_THROW(test::runTask(photo.preview()));
        EXPECT_TRUE(staged().isEmpty());
    }
}

TEST_F(OutgoingMediaTest, AnAnimationIsSentFromWhereItLies) {
    const QByteArray png = encodedPicture(redCornerPicture({8, 8}), "PNG");
    // The same spliced chunk as in the recognition test: the 12 zero bytes are its 8 data bytes
    // followed by the 4 of the checksum.
    const QString path = file(QStringLiteral("moving.png"), png.left(33) +
                                                                QByteArray("\0\0\0\x08"
                                                                           "acTL",
                                                                           8) +
                                                                QByteArray(12, '\0') + png.mid(33));
    const OutgoingImageFromFile photo(path);
    test::runTask(photo.preview());
    EXPECT_EQ(photo.fileName(), QStringLiteral("moving.png"));
    // The returned path is the user's own source and not a staged copy, so whoever receives it
    // must not delete it as a temporary.
    EXPECT_EQ(test::runTask(photo.resolveFile(staging.path())), path);
    EXPECT_TRUE(staged().isEmpty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
