// The share window's pictures come from other people (cached avatars) or from whatever files were
// handed to the share: they are decoded off the UI thread by the decoder for pictures from
// others, at the size of their row, and a hostile one is refused, leaving the row's fallback.

#include "app/share/share_picker_model.h"
#include "app/share/share_rows.h"
#include "app/widgets/image_decoder.h"
#include "tests/app/share/scripted_share_flow.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace Qt::StringLiterals;

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage plainPicture(QSize size, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(Qt::white);
    return image;
}

struct SharedPicture {
    const char* what;
    QString name;
    QByteArray bytes;
    std::optional<QSize> source; // shown at the size that covers its box; none: refused
};

std::vector<SharedPicture> sharedPictures() {
    const QByteArray jpeg = encoded(plainPicture({3000, 2000}), "JPEG");
    return {
        {"a large photo", u"beach.jpg"_s, jpeg, QSize(3000, 2000)},
        {"a small picture", u"dot.png"_s, encoded(plainPicture({20, 10}), "PNG"), QSize(20, 10)},
        {"a bitmap named as a photo", u"not-a.jpg"_s, encoded(plainPicture({400, 300}), "BMP"),
         std::nullopt},
        {"a photo cut short", u"cut.jpg"_s, jpeg.left(jpeg.size() / 2), std::nullopt},
        // A few kilobytes on disk that would take 270 MB once decoded.
        {"a picture too large to decode", u"bomb.png"_s,
         encoded(plainPicture({8200, 8200}, QImage::Format_Mono), "PNG"), std::nullopt},
        {"no picture at all", u"notes.png"_s, QByteArray("plain text"), std::nullopt},
    };
}

QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// What a picture of `source` size is decoded to in a square of `side` logical pixels.
QSize shownSize(QSize source, double side, double ratio) {
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    return coverSize(source, QSize(pixels, pixels));
}

TEST(ShareRows, SharedPicturesDecodeOffTheUiThreadAtTheirChipSizeOrNotAtAll) {
    QTemporaryDir dir;
    const auto pictures = sharedPictures();
    std::vector<ShareSendItem> items;
    for (const auto& picture : pictures) {
        items.push_back({{written(dir, picture.name, picture.bytes), picture.name, u"image/png"_s},
                         FileKind::image});
    }
    items.push_back({{dir.filePath(u"report.pdf"_s), u"report.pdf"_s, {}}, FileKind::file});

    ShareItemStrip strip;
    strip.resize(600, static_cast<int>(ShareItemStrip::kHeight));
    strip.setItems(items);
    // setItems returned before any picture was decoded: the UI thread decodes none of them.
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(strip.thumbnail(i).isNull()) << i;
    }
    EXPECT_EQ(strip.decoding(), static_cast<int>(pictures.size()));
    ASSERT_TRUE(waitUntil([&] { return strip.decoding() == 0; }));

    const double ratio = strip.devicePixelRatioF();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].what);
        if (pictures[i].source) {
            EXPECT_EQ(strip.thumbnail(i).size(),
                      shownSize(*pictures[i].source, ShareItemStrip::kChipSide, ratio));
        } else {
            EXPECT_TRUE(strip.thumbnail(i).isNull());
        }
    }
    EXPECT_TRUE(strip.thumbnail(pictures.size()).isNull()) << "a document has no picture";
    // The strip paints the refused ones with their fallback.
    EXPECT_FALSE(strip.grab().isNull());
}

TEST(ShareRows, AvatarsDecodeOffTheUiThreadAndAHostileOneLeavesTheInitial) {
    QTemporaryDir dir;
    const QString good = written(dir, u"2.jpg"_s, encoded(plainPicture({640, 480}), "JPEG"));
    const QString hostile =
        written(dir, u"5.jpg"_s, encoded(plainPicture({8200, 8200}, QImage::Format_Mono), "PNG"));
    const QString other = written(dir, u"3.jpg"_s, encoded(plainPicture({64, 64}), "BMP"));
    ScriptedFlow flow;
    flow.setDialogs({{u"U-1-2"_s, u"Bob"_s, 2, false, good},
                     {u"G-5"_s, u"Tea Room"_s, 5, false, hostile},
                     {u"U-1-3"_s, u"carol"_s, 3, false, other}});
    SharePickerModel model(flow);
    ShareChatList list(model);
    list.resize(320, 3 * static_cast<int>(ShareChatList::kRowHeight));
    list.grab(); // a paint asks for the avatars of the rows it shows
    for (const QString& path : {good, hostile, other}) {
        EXPECT_FALSE(list.decodedAvatar(path).has_value()) << "decoded while painting";
    }
    ASSERT_TRUE(waitUntil([&] {
        return list.decodedAvatar(good) && list.decodedAvatar(hostile) && list.decodedAvatar(other);
    }));
    EXPECT_EQ(list.decodedAvatar(good)->size(),
              shownSize({640, 480}, ShareChatList::kAvatarSide, list.devicePixelRatioF()));
    EXPECT_TRUE(list.decodedAvatar(hostile)->isNull());
    EXPECT_TRUE(list.decodedAvatar(other)->isNull());
    EXPECT_FALSE(list.grab().isNull());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
