/*
 * Calls the image probe, the video probe and the video thumbnailer over method channels and checks
 * the answers. Handlers sit on the host end of a messenger pair and must be registered before a
 * test calls in from the app end, where the task is run until it answers or throws. Media is
 * painted in strong flat colours and written to a temporary folder, so one pixel of the PNG in an
 * answer tells which part or which second of the source it shows. Refused media mostly comes back
 * as a null value, bad arguments as a platform error, and the tests keep the two apart.
 */
#include "native/vexo/image_probe_plugin.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_frame_source.h"
#include "native/vexo/video_probe_plugin.h"
#include "native/vexo/video_thumbnailer.h"
#include "tests/native/vexo/allocation_meter.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/channel_errors.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueList;
using vexo::ValueMap;

// Gives a null image when the answer is not a map, lacks the key, holds no bytes there or does not
// decode. A null image has an empty size, so the size checks of the tests fail on it.
QImage decodedPng(const Value& answer, const char* key = "png") {
    const auto* map = vexo::toMap(answer);
    const Value* png = map ? map->find(QString::fromLatin1(key)) : nullptr;
    const auto bytes = png ? vexo::toBytes(*png) : std::nullopt;
    return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
}

// A field that cannot be read as an integer becomes -1, a value no test expects, so it cannot pass
// for a real size or duration.
std::int64_t intField(const Value& answer, const char* key) {
    return vexo::intArg(answer, QString::fromLatin1(key)).value_or(-1);
}

// Red, green or blue by which channel clearly leads; "other" for anything else.
char dominant(QRgb pixel) {
    // A channel has to lead both others by more than 80, which leaves room for the losses of JPEG
    // and video coding: (200, 90, 60) is 'r', while (200, 130, 60) leads green by only 70 and
    // gives '?'.
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    // Alpha is judged first, because the colour channels of a see-through pixel say nothing about
    // what is shown.
    if (qAlpha(pixel) < 128) {
        return 't';
    }
    if (r > 150 && g > 150 && b > 150) {
        return 'w';
    }
    if (r > g + 80 && r > b + 80) {
        return 'r';
    }
    if (g > r + 80 && g > b + 80) {
        return 'g';
    }
    if (b > r + 80 && b > g + 80) {
        return 'b';
    }
    return '?';
}

// A picture whose top-left quarter is red and the rest blue: it shows where the corner went.
QImage cornerPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The painter is a temporary that ends with this statement, so nothing is still painting on
    // the image when it is returned.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::red);
    return image;
}

// Seconds of colour: red, then green, then blue.
QImage secondsPicture(int index, QSize size) {
    static const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue};
    QImage image(size, QImage::Format_RGB32);
    // Ten frames share a colour: 0 to 9 are red, 10 to 19 green, 20 to 29 blue, and frame 30 would
    // be red again. This matches seconds only at ten frames a second.
    image.fill(colours[(index / 10) % 3]);
    return image;
}

// Red on the left half, blue on the right.
QImage halvesPicture(int, QSize size) {
    // The frame index is ignored: all frames look alike, so a test of rotation does not depend on
    // which one is decoded.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    return image;
}

// GoogleTest builds a new fixture for each test, so folder, channels, plug-ins and the cached
// video are not shared between tests.
class MediaProbesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and keeps the test body from running without a folder to
        // write to.
        ASSERT_TRUE(dir.isValid());
        imageProbe->registerWith(registrar);
        videoProbe->registerWith(registrar);
        // The file plug-in forwards these two methods in the program.
        vexo::MethodChannel(messengers.host(), QStringLiteral("vexo/file"))
            .setMethodCallHandler([](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (call.method == QLatin1String("videoThumbnail")) {
                    // The result is moved along, so it is the thumbnailer that answers the call,
                    // not this handler.
                    VideoThumbnailer::thumbnail(call.arguments, std::move(result));
                } else if (call.method == QLatin1String("videoThumbnails")) {
                    VideoThumbnailer::thumbnails(call.arguments, std::move(result));
                } else {
                    result.notImplemented();
                }
            });
    }

    // Builds the name only and creates nothing, which is how tests get the path of a missing file.
    QString path(const QString& name) const { return dir.filePath(name); }

    QString file(const QString& name, const QByteArray& bytes) const {
        // EXPECT rather than ASSERT, since GoogleTest's fatal checks return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(test::writeBytes(path(name), bytes));
        return path(name);
    }

    // 160×120, three seconds at ten frames a second: red, green, blue.
    QString secondsVideo() {
        // Written on the first call and reused for the rest of the test. Frame count and rate stay
        // at the defaults of TestVideo, and the expected colours and the 3000 ms depend on them.
        if (_secondsVideo.isEmpty()) {
            test::TestVideo video;
            video.size = QSize(160, 120);
            video.paint = secondsPicture;
            _secondsVideo = path(QStringLiteral("seconds.mp4"));
            EXPECT_TRUE(test::writeTestVideo(_secondsVideo, video));
        }
        return _secondsVideo;
    }

    // Stored as 64×48 with a quarter turn noted beside it, so it is shown as 48×64. The red left
    // half lets a test see which way it was turned.
    QString portraitVideo() {
        test::TestVideo video;
        video.size = QSize(64, 48);
        video.frames = 10;
        video.rotationDegrees = 90;
        video.paint = halvesPicture;
        const QString target = path(QStringLiteral("portrait.mp4"));
        EXPECT_TRUE(test::writeTestVideo(target, video));
        return target;
    }

    // Errors from the other end leave here as exceptions, which the tests catch or expect. Methods
    // without a helper below, such as unknown ones, go through this directly.
    Value call(const QString& channel, const QString& method, const Value& arguments) {
        return runTask(vexo::MethodChannel(messengers.app(), channel).invoke(method, arguments));
    }
    Value image(const QString& method, const Value& arguments) {
        return call(QStringLiteral("vexo/image_probe"), method, arguments);
    }
    Value video(const Value& arguments) {
        return call(QStringLiteral("vexo/video_probe"), QStringLiteral("probe"), arguments);
    }
    Value thumbnail(const Value& arguments) {
        return call(QStringLiteral("vexo/file"), QStringLiteral("videoThumbnail"), arguments);
    }
    Value thumbnails(const Value& arguments) {
        return call(QStringLiteral("vexo/file"), QStringLiteral("videoThumbnails"), arguments);
    }

    // Declared first and therefore destroyed last: the folder and its files outlive the plug-ins
    // and channels below.
    QTemporaryDir dir;
    vexo::MessengerPair messengers;
    // Initialised from the messengers, so it has to stay declared after them.
    PluginRegistrar registrar{messengers.host()};
    std::shared_ptr<ImageProbePlugin> imageProbe = std::make_shared<ImageProbePlugin>();
    std::shared_ptr<VideoProbePlugin> videoProbe = std::make_shared<VideoProbePlugin>();

private:
    QString _secondsVideo;
};

// Compares the code and the whole message; an error without a message counts as an empty one.
// Exceptions of other types are not caught and fail the test through GoogleTest.
void expectPlatformError(const std::function<void()>& run, const char* code, const char* message) {
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const vexo::PlatformException& error) {
        EXPECT_EQ(error.code(), QString::fromLatin1(code));
        EXPECT_EQ(error.error().message.value_or(QString()), QString::fromLatin1(message));
    }
}

// Walks through the eight EXIF orientations, of which 5 to 8 swap width and height. Sizes must be
// those of the picture as shown, and the red corner proves that the pixels were turned as well,
// not just the numbers.
TEST_F(MediaProbesTest, ImageSizeAndThumbnailFollowEveryOrientation) {
    struct Case {
        int orientation;
        QSize shown;
        QPoint redCorner; // where the stored top-left ends up, in a 40-pixel thumbnail
    };
    // Each point lies 5 pixels in from a corner of the thumbnail, which is 40×30 or 30×40.
    // Orientation 6 is a quarter turn clockwise: the stored top-left goes to the top right, so red
    // is expected at (25, 5) of 30×40.
    const Case cases[] = {
        {1, {80, 60}, {5, 5}},   {2, {80, 60}, {35, 5}}, {3, {80, 60}, {35, 25}},
        {4, {80, 60}, {5, 25}},  {5, {60, 80}, {5, 5}},  {6, {60, 80}, {25, 5}},
        {7, {60, 80}, {25, 35}}, {8, {60, 80}, {5, 35}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString photo =
            file(QStringLiteral("o%1.jpg").arg(c.orientation),
                 test::jpegWithOrientation(cornerPicture(QSize(80, 60)), c.orientation));
        const Value size = image(QStringLiteral("size"), ValueMap{{"path", photo}});
        EXPECT_EQ(QSize(int(intField(size, "width")), int(intField(size, "height"))), c.shown);

        const Value made =
            image(QStringLiteral("thumbnail"), ValueMap{{"path", photo}, {"maxLongest", 40}});
        // The source size stays that of the full picture, while width and height further down are
        // those of the thumbnail.
        EXPECT_EQ(intField(made, "sourceWidth"), c.shown.width());
        EXPECT_EQ(intField(made, "sourceHeight"), c.shown.height());
        const QImage png = decodedPng(made);
        // The longest side goes from 80 to 40, so both sides are exactly halved.
        EXPECT_EQ(png.size(), c.shown / 2);
        EXPECT_EQ(QSize(int(intField(made, "width")), int(intField(made, "height"))), png.size());
        EXPECT_EQ(dominant(png.pixel(c.redCorner)), 'r');
    }
}

TEST_F(MediaProbesTest, ImageThumbnailIsCappedButNeverEnlarged) {
    const QString large = file(QStringLiteral("large.jpg"),
                               test::jpegWithOrientation(cornerPicture(QSize(4000, 3000)), 6, 50));
    const Value size = image(QStringLiteral("size"), ValueMap{{"path", large}});
    // The whole map is compared, so an additional field would fail too. Orientation 6 swaps the
    // stored 4000×3000.
    EXPECT_EQ(size, Value(ValueMap{{"width", 3000}, {"height", 4000}}));
    const Value small =
        image(QStringLiteral("thumbnail"), ValueMap{{"path", large}, {"maxLongest", 100}});
    // The cap applies to the longest side after turning: 4000 to 100 is a fortieth, and 3000 / 40
    // is 75.
    EXPECT_EQ(decodedPng(small).size(), QSize(75, 100));
    EXPECT_EQ(intField(small, "sourceWidth"), 3000);

    const QString modest = file(QStringLiteral("modest.jpg"),
                                test::jpegWithOrientation(cornerPicture(QSize(640, 480)), 1));
    // The cap of 1280 is above the longest side of 640, so the picture keeps its size.
    const Value same =
        image(QStringLiteral("thumbnail"), ValueMap{{"path", modest}, {"maxLongest", 1280}});
    EXPECT_EQ(decodedPng(same).size(), QSize(640, 480));
    EXPECT_EQ(intField(same, "width"), 640);
    EXPECT_EQ(intField(same, "sourceHeight"), 480);
}

TEST_F(MediaProbesTest, ImageProbeAnswersNullForWhatIsNotASaneImage) {
    const QString text = file(QStringLiteral("notes.txt"), "just some words\n");
    // The two PNGs lie on either side of what is still measured: 20000 a side gets null even for
    // its size, 15000 a side gets its size but no thumbnail.
    const QString huge = file(QStringLiteral("huge.png"), test::lyingPng(QSize(20000, 20000)));
    const QString bomb = file(QStringLiteral("bomb.png"), test::lyingPng(QSize(15000, 15000)));
    // A missing file is answered like an unreadable one, with null and not with an error.
    for (const QString& target : {text, huge, path(QStringLiteral("missing.jpg"))}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(image(QStringLiteral("size"), ValueMap{{"path", target}}), Value());
        EXPECT_EQ(
            image(QStringLiteral("thumbnail"), ValueMap{{"path", target}, {"maxLongest", 100}}),
            Value());
    }
    // The header alone is measured; decoding it would take 900 MB and is refused.
    EXPECT_EQ(image(QStringLiteral("size"), ValueMap{{"path", bomb}}),
              Value(ValueMap{{"width", 15000}, {"height", 15000}}));
    EXPECT_EQ(image(QStringLiteral("thumbnail"), ValueMap{{"path", bomb}, {"maxLongest", 100}}),
              Value());
}

TEST_F(MediaProbesTest, ImageProbeChecksThePathFirstThenTheMethodThenTheCap) {
    const QString missing = path(QStringLiteral("missing.jpg"));
    // Both the method and the path are wrong here, and the complaint is about the path, which
    // shows that it is checked first.
    expectPlatformError([&] { image(QStringLiteral("other"), Value()); }, "bad_args",
                        "path is required");
    expectPlatformError(
        [&] {
            image(QStringLiteral("size"), ValueMap{{"path", 3}});
        },
        "bad_args", "path is required");
    // With a path given, the unknown method is what counts, although the file does not exist.
    EXPECT_THROW(image(QStringLiteral("other"), ValueMap{{"path", missing}}),
                 vexo::MissingPluginException);
    // A missing cap, zero and a number given as text are refused alike. The file is missing too,
    // yet the answer is an error and not null, so the cap is judged before the file matters.
    for (const Value& arguments :
         {Value(ValueMap{{"path", missing}}), Value(ValueMap{{"path", missing}, {"maxLongest", 0}}),
          Value(ValueMap{{"path", missing}, {"maxLongest", "9"}})}) {
        expectPlatformError([&] { image(QStringLiteral("thumbnail"), arguments); }, "bad_args",
                            "maxLongest must be > 0");
    }
}

TEST_F(MediaProbesTest, VideoProbeMeasuresAndShowsTheFirstFrame) {
    const Value answer = video(ValueMap{{"path", secondsVideo()}});
    EXPECT_EQ(intField(answer, "width"), 160);
    EXPECT_EQ(intField(answer, "height"), 120);
    EXPECT_EQ(intField(answer, "durationMs"), 3000);
    const QImage frame = decodedPng(answer);
    ASSERT_EQ(frame.size(), QSize(160, 120));
    EXPECT_EQ(dominant(frame.pixel(80, 60)), 'r');

    // 2500 ms falls in the blue third second. A width of 32 is a fifth of 160, which makes the
    // height 120 / 5 = 24; the width field still tells the size of the video, not of the picture.
    const Value narrow =
        video(ValueMap{{"path", secondsVideo()}, {"atMs", 2500}, {"maxWidth", 32}});
    EXPECT_EQ(decodedPng(narrow).size(), QSize(32, 24));
    EXPECT_EQ(dominant(decodedPng(narrow).pixel(16, 12)), 'b');
    EXPECT_EQ(intField(narrow, "width"), 160);
}

TEST_F(MediaProbesTest, PortraitVideoIsMeasuredAndShownUpright) {
    // The answer must hold the size as shown, not the stored 64×48, and the frame has to agree
    // with it.
    const Value answer = video(ValueMap{{"path", portraitVideo()}});
    EXPECT_EQ(intField(answer, "width"), 48);
    EXPECT_EQ(intField(answer, "height"), 64);
    const QImage frame = decodedPng(answer);
    ASSERT_EQ(frame.size(), QSize(48, 64));
    // Turned clockwise, the stored left half becomes the top.
    EXPECT_EQ(dominant(frame.pixel(24, 8)), 'r');
    EXPECT_EQ(dominant(frame.pixel(24, 56)), 'b');
}

TEST_F(MediaProbesTest, VideoProbeAnswersNullWithoutARealVideoStream) {
    // Keeps the first half of a good MP4. Without its index the file cannot be opened, though its
    // beginning is that of a real video.
    const auto cutVideo = [this] {
        QFile whole(secondsVideo());
        EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
        return whole.read(whole.size() / 2);
    };
    // Used twice: as cover art inside an MP3, which FFmpeg presents as a video stream and which
    // must not count as one, and as a plain JPEG file.
    const QByteArray cover = test::jpegWithOrientation(cornerPicture(QSize(32, 32)), 1);
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", path(QStringLiteral("missing.mp4"))},
        {"audio only", file(QStringLiteral("audio.mp3"), test::mp3File())},
        {"cover art only", file(QStringLiteral("cover.mp3"), test::mp3File(cover))},
        {"a picture", file(QStringLiteral("picture.jpg"), cover)},
        {"text", file(QStringLiteral("notes.txt"), "not a video at all\n")},
        {"a folder", dir.path()},
        {"a video cut short before its index", file(QStringLiteral("cut.mp4"), cutVideo())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(video(ValueMap{{"path", c.path}}), Value());
    }
}

// A container's tables are sized by what the file declares before the file can be found lying:
// a 620-byte MP4 whose sample table claims 60 million entries is refused without FFmpeg ever
// allocating more than what one frame at the pixel cap needs.
TEST_F(MediaProbesTest, VideoProbeRefusesAFileThatDeclaresHugeTablesWithoutAllocatingThem) {
    if (!test::AllocationMeter::available()) {
        GTEST_SKIP() << "allocations are measured in sanitizer builds";
    }
    // Set up before the call, so that what the probe allocates falls within the measurement.
    const test::AllocationMeter meter;
    EXPECT_EQ(
        video(ValueMap{{"path", QStringLiteral(TOVIK_MEDIA_FIXTURES "/lying_sample_table.mp4")}}),
        Value());
    // The first bound is on a single allocation, the second on growth as a whole, since many
    // modest blocks could keep within the first and still add up.
    EXPECT_LE(meter.largest(), SafeDemuxer::kMaxAllocation);
    EXPECT_LT(meter.highestGrowth(), std::int64_t(SafeDemuxer::kMaxAllocation));
}

TEST_F(MediaProbesTest, VideoProbeLeavesThePictureOutWhenNoFrameIsNearTheTime) {
    // 60000 ms is far past the end at 3000. The comparison with a complete map shows that the
    // measurements still come and that there is no "png" field at all.
    const Value answer = video(ValueMap{{"path", secondsVideo()}, {"atMs", 60000}});
    EXPECT_EQ(answer, Value(ValueMap{{"width", 160}, {"height", 120}, {"durationMs", 3000}}));
}

// The order is the reverse of the image probe's: an unknown method without any arguments is
// reported as a missing method, not as a missing path.
TEST_F(MediaProbesTest, VideoProbeChecksTheMethodBeforeTheArguments) {
    EXPECT_THROW(call(QStringLiteral("vexo/video_probe"), QStringLiteral("measure"), Value()),
                 vexo::MissingPluginException);
    expectPlatformError([&] { video(Value()); }, "bad_args", "path is required");
    expectPlatformError([&] { video(ValueMap{{"path", 1}}); }, "bad_args", "path is required");
}

TEST(VideoFrameSource, RoundsDurationsHalfAwayFromZero) {
    // Seconds go in and milliseconds come out: 12.3456 is 12345.6 ms and rounds to 12346, while
    // 0.0005 is exactly half a millisecond and goes up to 1.
    EXPECT_EQ(VideoFrameSource::roundedMs(12.3456), 12346);
    EXPECT_EQ(VideoFrameSource::roundedMs(0.0005), 1);
    EXPECT_EQ(VideoFrameSource::roundedMs(2.0004), 2000);
    // A duration that is not a number, or is infinite, counts as 0, so no such value reaches an
    // answer.
    EXPECT_EQ(VideoFrameSource::roundedMs(std::nan("")), 0);
    EXPECT_EQ(VideoFrameSource::roundedMs(HUGE_VAL), 0);
}

// At ten frames a second, 700 ms is frame 7, 1500 ms frame 15 and 2600 ms frame 26. 3000 ms is the
// very end, after the start of the last frame at 2900, and must still give that blue frame.
TEST_F(MediaProbesTest, ThumbnailSeeksToTheRequestedSecond) {
    const struct {
        int atMs;
        char colour;
    } cases[] = {{0, 'r'}, {700, 'r'}, {1500, 'g'}, {2600, 'b'}, {3000, 'b'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atMs);
        const Value answer = thumbnail(ValueMap{{"path", secondsVideo()}, {"atMs", c.atMs}});
        const QImage frame = decodedPng(answer);
        ASSERT_EQ(frame.size(), QSize(160, 120));
        EXPECT_EQ(intField(answer, "width"), 160);
        EXPECT_EQ(dominant(frame.pixel(80, 60)), c.colour);
    }
    // No time is given here, only a width: a quarter of 160 makes the height 120 / 4 = 30.
    EXPECT_EQ(decodedPng(thumbnail(ValueMap{{"path", secondsVideo()}, {"maxWidth", 40}})).size(),
              QSize(40, 30));
}

TEST_F(MediaProbesTest, ComposedThumbnailDrawsFrameAndOverlayThroughTheTransform) {
    QImage overlay(160, 120, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it has to be cleared before only the corner is
    // painted.
    overlay.fill(Qt::transparent);
    QPainter(&overlay).fillRect(0, 0, 20, 20, Qt::white);
    const QString overlayPath = path(QStringLiteral("overlay.png"));
    ASSERT_TRUE(overlay.save(overlayPath, "PNG"));
    // A 3×3 matrix, row by row; the third number is the shift to the right, as the moved case
    // below uses it.
    const ValueList identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

    const Value same = thumbnail(ValueMap{{"path", secondsVideo()},
                                          {"transform", identity},
                                          {"outWidth", 160},
                                          {"outHeight", 120},
                                          {"overlayPath", overlayPath}});
    const QImage frame = decodedPng(same);
    ASSERT_EQ(frame.size(), QSize(160, 120));
    // (10, 10) lies in the overlay's white square and (100, 80) where the overlay is transparent,
    // so the red frame must show through there.
    EXPECT_EQ(dominant(frame.pixel(10, 10)), 'w');
    EXPECT_EQ(dominant(frame.pixel(100, 80)), 'r');

    // Moved right by a half: the left of the box stays transparent; the overlay moves along.
    const Value moved = thumbnail(ValueMap{{"path", secondsVideo()},
                                           {"transform", ValueList{1, 0, 80, 0, 1, 0, 0, 0, 1}},
                                           {"outWidth", 240},
                                           {"outHeight", 120},
                                           {"overlayPath", overlayPath}});
    const QImage shifted = decodedPng(moved);
    ASSERT_EQ(shifted.size(), QSize(240, 120));
    // The frame now covers columns 80 to 239 and the white square 80 to 99: column 10 is empty, 90
    // is white and 200 shows the frame.
    EXPECT_EQ(dominant(shifted.pixel(10, 10)), 't');
    EXPECT_EQ(dominant(shifted.pixel(90, 10)), 'w');
    EXPECT_EQ(dominant(shifted.pixel(200, 100)), 'r');

    // A missing or broken overlay is left out.
    const Value plainBox = thumbnail(ValueMap{{"path", secondsVideo()},
                                              {"transform", identity},
                                              {"outWidth", 160},
                                              {"outHeight", 120},
                                              {"overlayPath", path(QStringLiteral("none.png"))}});
    EXPECT_EQ(dominant(decodedPng(plainBox).pixel(10, 10)), 'r');
}

TEST_F(MediaProbesTest, ComposedThumbnailSizes) {
    const ValueList identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Capping 1920×1080 at 320 divides by 6 and gives 320×180. Capping 1000×1 at 10 would leave a
    // hundredth of a pixel in height, which is raised to 1. Without nine numbers or without both
    // box sides, the frame comes at its own 160×120 and the box and its cap have no effect.
    const struct {
        const char* name;
        Value arguments;
        QSize size;
    } cases[] = {
        {"capped",
         ValueMap{
             {"transform", identity}, {"outWidth", 1920}, {"outHeight", 1080}, {"maxLongest", 320}},
         {320, 180}},
        {"never enlarged",
         ValueMap{
             {"transform", identity}, {"outWidth", 200}, {"outHeight", 100}, {"maxLongest", 320}},
         {200, 100}},
        {"at least a pixel",
         ValueMap{
             {"transform", identity}, {"outWidth", 1000}, {"outHeight", 1}, {"maxLongest", 10}},
         {10, 1}},
        {"six numbers are the plain form",
         ValueMap{{"transform", ValueList{1, 0, 0, 0, 1, 0}}, {"outWidth", 10}, {"outHeight", 10}},
         {160, 120}},
        {"no out height is the plain form",
         ValueMap{{"transform", identity}, {"outWidth", 10}, {"maxLongest", 5}},
         {160, 120}},
        {"a typed list",
         ValueMap{{"transform", vexo::Float64List{1, 0, 0, 0, 1, 0, 0, 0, 1}},
                  {"outWidth", 80},
                  {"outHeight", 60}},
         {80, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the cases are const and the path still has to be added. Dereferencing is
        // fine only while each case holds a map.
        ValueMap arguments = *vexo::toMap(c.arguments);
        arguments.insert(QStringLiteral("path"), secondsVideo());
        const Value answer = thumbnail(arguments);
        EXPECT_EQ(decodedPng(answer).size(), c.size);
        // In the composed form the reported size is that of the picture made, and must match the
        // decoded PNG.
        EXPECT_EQ(QSize(int(intField(answer, "width")), int(intField(answer, "height"))), c.size);
    }
    // A box beyond any sane picture answers null instead of allocating it.
    EXPECT_EQ(thumbnail(ValueMap{{"path", secondsVideo()},
                                 {"transform", identity},
                                 {"outWidth", 100000},
                                 {"outHeight", 100000}}),
              Value());
}

TEST_F(MediaProbesTest, FilmstripHasOneEntryPerTimestampAndNullWhereAFrameFails) {
    // The time that fails stands in the middle on purpose: it must leave a null in its own place,
    // and the frame after it must still be decoded.
    const Value answer =
        thumbnails(ValueMap{{"path", secondsVideo()}, {"timestampsMs", ValueList{0, 60000, 1500}}});
    const ValueList* frames = vexo::toList(answer);
    // Both checks are fatal, since the lines below dereference the list and index three entries.
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 3U);
    // No width was asked for, so this is the default size of a strip frame: 160×120 scaled by 0.8.
    EXPECT_EQ(decodedPng((*frames)[0]).size(), QSize(128, 96));
    EXPECT_EQ(dominant(decodedPng((*frames)[0]).pixel(64, 48)), 'r');
    EXPECT_EQ((*frames)[1], Value());
    EXPECT_EQ(dominant(decodedPng((*frames)[2]).pixel(64, 48)), 'g');

    // No timestamps is a valid request with an empty strip as its answer, not an error.
    EXPECT_EQ(thumbnails(ValueMap{{"path", secondsVideo()}, {"timestampsMs", ValueList{}}}),
              Value(ValueList{}));
    // A file that cannot be opened gives one null per timestamp, where the single thumbnail
    // reports an error instead. Timestamps may also come as a typed list.
    EXPECT_EQ(thumbnails(ValueMap{{"path", path(QStringLiteral("missing.mp4"))},
                                  {"timestampsMs", vexo::Int64List{0, 100}}}),
              Value(ValueList{Value(), Value()}));
}

TEST_F(MediaProbesTest, ThumbnailErrors) {
    expectPlatformError([&] { thumbnail(ValueMap{{"atMs", 0}}); }, "bad_args", "path is required");
    // No timestamps, no path, and a list with one entry that is text: a single bad entry refuses
    // the whole call, under the same message.
    for (const Value& arguments :
         {Value(ValueMap{{"path", secondsVideo()}}),
          Value(ValueMap{{"timestampsMs", ValueList{0}}}),
          Value(ValueMap{{"path", secondsVideo()}, {"timestampsMs", ValueList{0, "1"}}})}) {
        expectPlatformError([&] { thumbnails(arguments); }, "bad_args",
                            "path and timestampsMs required");
    }
    // Written out instead of using expectPlatformError, which compares whole messages: here only
    // the beginning is fixed and the reason after it is left open.
    try {
        thumbnail(ValueMap{{"path", path(QStringLiteral("missing.mp4"))}});
        ADD_FAILURE() << "no error";
    } catch (const vexo::PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("decode_failed"));
        EXPECT_TRUE(error.error().message->startsWith(QStringLiteral("could not extract frame: ")));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
