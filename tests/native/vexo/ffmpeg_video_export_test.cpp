/*
 * Runs video exports on the real FFmpeg engine over small generated clips, then opens the written
 * files to check size, turning, codecs, length and pictures. The clips' pictures carry their frame
 * number in their colour, so a single pixel tells which source frame landed where. Tests of
 * results go through the channel client, which sends start and collects the events by session id.
 * Tests of cancelling and of a throwing listener call the engine directly with a listener of their
 * own, and reset the engine to wait for its worker before counting the end reports.
 */
#include "native/vexo/media_toolkit/av_holders.h"
#include "native/vexo/media_toolkit/frame_converter.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_export/ffmpeg_video_export.h"
#include "native/vexo/video_frame_source.h"
#include "tests/native/vexo/allocation_meter.h"
#include "tests/native/vexo/export_channel_client.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <gtest/gtest.h>
#include <new>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::waitUntil;
using vexo::Value;
using vexo::ValueList;
using vexo::ValueMap;

// What a written file holds, read back the way the app's player reads it.
struct ExportedFile {
    // The size before any turning: a 64 x 48 clip turned by 90 degrees still reads 64 x 48 here,
    // while the export reports 48 x 64.
    QSize storedSize;
    int rotation = 0;
    std::int64_t durationMs = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    // Stays NONE when the file has no sound stream, which is how the tests see that sound was left
    // out.
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;
    QImage firstFrame;
};

// Gives nullopt when the file cannot be opened as media. A missing video or sound stream is no
// failure: its fields keep their defaults. The first frame comes from a separate frame source and
// may be null even when the rest is filled in, so tests that read its pixels check it first.
std::optional<ExportedFile> readExported(const QString& path) {
    const auto demuxer = SafeDemuxer::open(path);
    if (!demuxer) {
        return std::nullopt;
    }
    ExportedFile file;
    file.storedSize = demuxer->storedSize();
    file.rotation = SafeDemuxer::snappedRotation(demuxer->rotationDegrees());
    file.durationMs = VideoFrameSource::roundedMs(demuxer->durationSeconds());
    if (const AVStream* video = demuxer->stream(demuxer->videoStream())) {
        file.videoCodec = video->codecpar->codec_id;
    }
    if (const AVStream* audio = demuxer->stream(demuxer->audioStream())) {
        file.audioCodec = audio->codecpar->codec_id;
        file.sampleRate = audio->codecpar->sample_rate;
        file.channels = audio->codecpar->ch_layout.nb_channels;
    }
    if (auto frames = openFfmpegFrameSource(path, nullptr)) {
        file.firstFrame = frames->frameAt(0);
    }
    return file;
}

// A null picture has no pixel to read, so it gives no number, and a comparison with an expected
// number then fails.
std::optional<int> frameNumberIn(const QImage& frame, QPoint at) {
    return frame.isNull() ? std::nullopt : test::frameNumberOf(frame.pixel(at));
}

// The frame number of every picture of a written file, in the order they are shown, read at the
// middle of each.
std::vector<std::optional<int>> frameNumbersOf(const QString& path) {
    // Stays empty when the file or its decoder does not open, so a caller has to check the size
    // before it trusts a loop over the numbers.
    std::vector<std::optional<int>> numbers;
    const auto demuxer = SafeDemuxer::open(path);
    const auto decoder =
        demuxer ? MediaDecoder::open(demuxer->stream(demuxer->videoStream())) : nullptr;
    if (!decoder) {
        return numbers;
    }
    FrameConverter converter;
    const PacketHolder packet;
    const FrameHolder decoded;
    // One packet may give no picture, one or several, because the decoder holds pictures back to
    // put them in display order. So this takes pictures until the decoder has none ready.
    const auto drain = [&] {
        while (decoder->receive(decoded.frame) == 0) {
            const QImage picture = converter.convert(decoded.frame);
            numbers.push_back(frameNumberIn(picture, {picture.width() / 2, picture.height() / 2}));
        }
    };
    while (demuxer->read(packet.packet) >= 0) {
        if (packet.packet->stream_index == demuxer->videoStream()) {
            decoder->send(packet.packet);
            drain();
        }
        // The same packet is filled again by the next read, so its data is released here, for
        // packets of other streams as well.
        av_packet_unref(packet.packet);
    }
    // A null packet tells the decoder that the input has ended. Without it the pictures still held
    // for reordering would be missing from the end of the list.
    decoder->send(nullptr);
    drain();
    return numbers;
}

// Gives each test its own folder, engine and listening client. A test that resets the engine puts
// a new one in its place before it goes on.
class FfmpegVideoExport : public ::testing::Test {
protected:
    // The client gets a function that reads the engine member, not a fixed pointer, so it can also
    // reach an engine that a test has put in place later.
    FfmpegVideoExport() : client([this] { return engine.get(); }) { client.listen(); }

    QString clip(const QString& name, const test::TestVideo& video) {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(test::writeTestVideo(path, video)) << name.toStdString();
        return path;
    }

    // Three seconds at 10 frames a second, a key frame every second, with a tone.
    static test::TestVideo threeSeconds(QSize size = {64, 48}) {
        // Frame n is shown at n x 100 ms, and the key frames are 0, 10 and 20. The tests take
        // their expected numbers from this: a trim at 1500 ms starts at frame 15, which lies
        // between two key frames.
        test::TestVideo video;
        video.codec = test::TestVideo::Codec::H264;
        video.size = size;
        video.framesPerSecond = 10;
        video.frames = 30;
        video.keyFrameInterval = 10;
        video.toneHz = 440;
        return video;
    }

    QString out(const QString& name) const { return QDir(folder.path()).filePath(name); }

    // Starts an export and waits for its done or error event.
    ValueMap exportAndWait(std::int64_t sessionId, ValueMap arguments) {
        // The end of an export is looked up by this id alone, so each export within a test needs
        // an id of its own.
        arguments.insert(QStringLiteral("sessionId"), Value(sessionId));
        const auto reply = client.call(QStringLiteral("start"), arguments);
        EXPECT_TRUE(reply.value) << "start refused";
        EXPECT_TRUE(waitUntil([&] { return client.terminalOf(sessionId).has_value(); }, 20s));
        // After a timeout this is an empty map. It has no type, so the caller's check for done or
        // error fails too.
        return client.terminalOf(sessionId).value_or(ValueMap{});
    }

    // The folder's files apart from the sources: no temporary name may stay behind.
    QStringList leftovers(const QStringList& sources) const {
        // Hidden files are listed as well, so a temporary file whose name starts with a dot is
        // also found.
        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& source : sources) {
            names.removeAll(source);
        }
        return names;
    }

    // Members are destroyed in reverse order: first the client, then the engine, which waits for
    // its worker, and the folder last. The worker's files are thus closed before the folder is
    // removed.
    QTemporaryDir folder;
    std::unique_ptr<VideoExportEngine> engine = makeFfmpegVideoExportEngine();
    test::ExportChannelClient client;
};

// The transform is the identity and no output size is given, so the pictures are copied without
// encoding. A copy has to begin at a key frame, here frame 10 at 1000 ms, and the edit list hides
// the 500 ms up to the asked start.
TEST_F(FfmpegVideoExport, APassthroughTrimStartsAtTheAskedFrameBehindAnEditList) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    const ValueMap done =
        exportAndWait(1, {{QStringLiteral("path"), source},
                          {QStringLiteral("outPath"), out(QStringLiteral("out.mp4"))},
                          {QStringLiteral("trimStartMs"), 1500},
                          {QStringLiteral("trimEndMs"), 2500},
                          {QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, 1, 0})}});
    ASSERT_EQ(vexo::stringArg(done, QStringLiteral("type")), QStringLiteral("done"))
        << vexo::describe(Value(done)).toStdString();
    EXPECT_EQ(vexo::stringArg(done, QStringLiteral("path")), out(QStringLiteral("out.mp4")));
    EXPECT_EQ(vexo::intArg(done, QStringLiteral("width")), 64);
    EXPECT_EQ(vexo::intArg(done, QStringLiteral("height")), 48);
    EXPECT_EQ(vexo::intArg(done, QStringLiteral("durationMs")), 1000);

    const auto file = readExported(out(QStringLiteral("out.mp4")));
    ASSERT_TRUE(file);
    // The file's own length may differ by one frame, 100 ms at ten frames a second, while the done
    // event has to give exactly 2500 - 1500 = 1000.
    EXPECT_NEAR(double(file->durationMs), 1000, 100);
    EXPECT_EQ(file->videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(file->audioCodec, AV_CODEC_ID_AAC);
    // The key frame at 1 s went along as pre-roll; the first frame shown is frame 15.
    EXPECT_EQ(frameNumberIn(file->firstFrame, {20, 16}), 15);
    EXPECT_EQ(leftovers({QStringLiteral("in.mp4"), QStringLiteral("out.mp4")}), QStringList());

    // Progress came first, rising, never past 1.
    const auto events = client.eventsOf(1);
    // At least one progress report and the final done event.
    ASSERT_GE(events.size(), 2U);
    double last = 0;
    // The last event is done and has no progress value, so the loop stops before it. Any earlier
    // event without a value reads as -1 and fails against the starting 0.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const double value = vexo::doubleArg(events[i], QStringLiteral("value")).value_or(-1);
        EXPECT_GE(value, last);
        EXPECT_LE(value, 1.0);
        last = value;
    }
}

TEST_F(FfmpegVideoExport, APassthroughKeepsTheDisplayMatrixAndReportsTheShownSize) {
    test::TestVideo turned = threeSeconds();
    turned.rotationDegrees = 90;
    const QString source = clip(QStringLiteral("turned.mp4"), turned);
    const ValueMap done =
        exportAndWait(2, {{QStringLiteral("path"), source},
                          {QStringLiteral("outPath"), out(QStringLiteral("out.mp4"))},
                          {QStringLiteral("removeAudio"), true}});
    ASSERT_EQ(vexo::stringArg(done, QStringLiteral("type")), QStringLiteral("done"));
    EXPECT_EQ(vexo::intArg(done, QStringLiteral("width")), 48);
    EXPECT_EQ(vexo::intArg(done, QStringLiteral("height")), 64);
    // The whole file: as long as its longer track (the sound's last frame ends a little late).
    EXPECT_NEAR(double(vexo::intArg(done, QStringLiteral("durationMs")).value_or(0)), 3000, 30);
    const auto file = readExported(out(QStringLiteral("out.mp4")));
    ASSERT_TRUE(file);
    // Compared with the source's own reading and not with 90, so the check does not depend on
    // which way the demuxer counts degrees.
    EXPECT_EQ(file->rotation,
              SafeDemuxer::snappedRotation(SafeDemuxer::open(source)->rotationDegrees()));
    EXPECT_EQ(file->storedSize, QSize(64, 48));
    // The sound is dropped on a copy as well, without forcing the pictures through an encoder.
    EXPECT_EQ(file->audioCodec, AV_CODEC_ID_NONE);
}

TEST_F(FfmpegVideoExport, AReencodeDrawsThroughTheTransformAtTheAskedSize) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    // Half size, moved 8 right: the source's left 16 px column of frames falls outside.
    struct Case {
        // The two runs differ in whether sound is kept and so in the sound codec expected in the
        // file.
        const char* name;
        bool removeAudio;
        AVCodecID audio;
    };
    for (const Case& c : {Case{"with sound", false, AV_CODEC_ID_AAC},
                          Case{"without sound", true, AV_CODEC_ID_NONE}}) {
        SCOPED_TRACE(c.name);
        // Both runs write small.mp4, so the second also has to replace a file that is already
        // there.
        const std::int64_t id = c.removeAudio ? 11 : 10;
        // The nine values are a 3 x 3 matrix, row by row, from source to output: x becomes 0.5x +
        // 8 and y becomes 0.5y. The 64 x 48 picture thus covers columns 8 to 39 and rows 0 to 23
        // of the 40 x 24 output.
        const ValueMap done = exportAndWait(
            id, {{QStringLiteral("path"), source},
                 {QStringLiteral("outPath"), out(QStringLiteral("small.mp4"))},
                 {QStringLiteral("trimStartMs"), 1000},
                 {QStringLiteral("trimEndMs"), 2000},
                 {QStringLiteral("removeAudio"), c.removeAudio},
                 {QStringLiteral("transform"), Value(ValueList{0.5, 0, 8, 0, 0.5, 0, 0, 0, 1})},
                 {QStringLiteral("outWidth"), 40},
                 {QStringLiteral("outHeight"), 24},
                 {QStringLiteral("videoBitrate"), 400000}});
        ASSERT_EQ(vexo::stringArg(done, QStringLiteral("type")), QStringLiteral("done"))
            << vexo::describe(Value(done)).toStdString();
        EXPECT_EQ(vexo::intArg(done, QStringLiteral("width")), 40);
        EXPECT_EQ(vexo::intArg(done, QStringLiteral("height")), 24);
        const auto file = readExported(out(QStringLiteral("small.mp4")));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->storedSize, QSize(40, 24));
        EXPECT_EQ(file->videoCodec, AV_CODEC_ID_H264);
        EXPECT_EQ(file->audioCodec, c.audio);
        if (!c.removeAudio) {
            EXPECT_EQ(file->sampleRate, 44100);
            EXPECT_EQ(file->channels, 2);
        }
        EXPECT_NEAR(double(file->durationMs), 1000, 150);
        ASSERT_FALSE(file->firstFrame.isNull());
        // Output pixel (20, 10) comes from source pixel (24, 20), inside the picture, and the trim
        // at 1000 ms makes frame 10 the first.
        EXPECT_EQ(frameNumberIn(file->firstFrame, {20, 10}), 10);
        // Left of the moved picture the box stays black.
        EXPECT_LT(qGray(file->firstFrame.pixel(2, 10)), 40);
    }
}

// An overlay that is not a PNG or does not exist is left out and the export still ends in done; it
// is not an error.
TEST_F(FfmpegVideoExport, TheDrawingGoesOverEveryFrameWhenItIsAPng) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    QImage drawing(64, 48, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before the left half is painted.
    drawing.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is saved.
    QPainter(&drawing).fillRect(QRect(0, 0, 32, 48), QColor(255, 0, 0));
    const QString png = out(QStringLiteral("draw.png"));
    const QString jpeg = out(QStringLiteral("draw.jpg"));
    ASSERT_TRUE(drawing.save(png, "PNG"));
    // JPEG stores no transparency. This file has the same red left half, so if it were drawn, the
    // red check below would notice.
    ASSERT_TRUE(drawing.convertToFormat(QImage::Format_RGB32).save(jpeg, "JPEG"));
    struct Case {
        const char* name;
        QString overlay;
        bool red;
    };
    std::int64_t id = 20;
    for (const Case& c : {Case{"png", png, true}, Case{"a jpeg named as the drawing", jpeg, false},
                          Case{"a missing file", out(QStringLiteral("none.png")), false}}) {
        SCOPED_TRACE(c.name);
        const ValueMap done = exportAndWait(
            ++id, {{QStringLiteral("path"), source},
                   {QStringLiteral("outPath"), out(QStringLiteral("drawn.mp4"))},
                   {QStringLiteral("trimEndMs"), 500},
                   {QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, 1, 0, 0, 0, 1})},
                   {QStringLiteral("outWidth"), 64},
                   {QStringLiteral("outHeight"), 48},
                   {QStringLiteral("overlayPath"), c.overlay}});
        ASSERT_EQ(vexo::stringArg(done, QStringLiteral("type")), QStringLiteral("done"));
        const auto file = readExported(out(QStringLiteral("drawn.mp4")));
        ASSERT_TRUE(file && !file->firstFrame.isNull());
        const QRgb left = file->firstFrame.pixel(10, 20);
        // One test of both channels serves the three cases: it has to be true with the PNG and
        // false when the overlay was left out.
        EXPECT_EQ(qRed(left) > 200 && qGreen(left) < 60, c.red);
        // This pixel lies in the right half, where the drawing is transparent, so the frame's
        // number still shows through.
        EXPECT_EQ(frameNumberIn(file->firstFrame, {48, 20}), 0);
    }
}

// H.264 with halved colour planes needs even sides, so 33 x 25 becomes 34 x 26. The done event has
// to give the size written, not the size asked for, since the caller relies on it.
TEST_F(FfmpegVideoExport, AnOddSizeIsWrittenOneLargerAndSaysSo) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    const ValueMap done = exportAndWait(
        30, {{QStringLiteral("path"), source},
             {QStringLiteral("outPath"), out(QStringLiteral("odd.mp4"))},
             {QStringLiteral("trimEndMs"), 500},
             {QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, 1, 0, 0, 0, 1})},
             {QStringLiteral("outWidth"), 33},
             {QStringLiteral("outHeight"), 25}});
    ASSERT_EQ(vexo::stringArg(done, QStringLiteral("type")), QStringLiteral("done"));
    EXPECT_EQ(vexo::intArg(done, QStringLiteral("width")), 34);
    EXPECT_EQ(vexo::intArg(done, QStringLiteral("height")), 26);
    EXPECT_EQ(readExported(out(QStringLiteral("odd.mp4")))->storedSize, QSize(34, 26));
}

TEST_F(FfmpegVideoExport, RefusedExportsEndInOneErrorAndLeaveNoFile) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    test::TestVideo toneOnly = threeSeconds();
    toneOnly.withVideo = false;
    const QString sound = clip(QStringLiteral("tone.mp4"), toneOnly);
    const Value identity = Value(ValueList{1, 0, 0, 0, 1, 0, 0, 0, 1});
    // An FLV opens with no streams: its first picture, past the pixel cap, is judged as it opens.
    const QString pastTheCap = out(QStringLiteral("big.flv"));
    ASSERT_TRUE(
        test::rewrapLastKeyPicture(QStringLiteral(TOVIK_MEDIA_FIXTURES "/size_grows_past_cap.ts"),
                                   pastTheCap, "flv", 1, QSize(64, 48)));
    // Each case gives the arguments apart from the output path and the session id, and the exact
    // code and message that the export has to end with.
    struct Case {
        const char* name;
        ValueMap arguments;
        QString code;
        QString message;
    };
    // The code tells how far an export came. A source that cannot be opened for its video gives
    // no_video_track, an empty range bad_trim, an output size the writer refuses session_failed,
    // and a failure while pictures are being read export_failed. Messages name the file without
    // its folder.
    const std::vector<Case> cases = {
        {"no video",
         {{QStringLiteral("path"), sound}},
         QStringLiteral("no_video_track"),
         QStringLiteral("no video track in tone.mp4")},
        {"not a file",
         {{QStringLiteral("path"), out(QStringLiteral("missing.mp4"))}},
         QStringLiteral("no_video_track"),
         QStringLiteral("no video track in missing.mp4")},
        {"start past the end",
         {{QStringLiteral("path"), source}, {QStringLiteral("trimStartMs"), 3100}},
         QStringLiteral("bad_trim"),
         QStringLiteral("empty trim range")},
        {"end before start",
         {{QStringLiteral("path"), source},
          {QStringLiteral("trimStartMs"), 2000},
          {QStringLiteral("trimEndMs"), 1000}},
         QStringLiteral("bad_trim"),
         QStringLiteral("empty trim range")},
        {"zero width",
         {{QStringLiteral("path"), source},
          {QStringLiteral("transform"), identity},
          {QStringLiteral("outWidth"), 0},
          {QStringLiteral("outHeight"), 48}},
         QStringLiteral("session_failed"),
         QStringLiteral("writer rejects video input")},
        {"too high",
         {{QStringLiteral("path"), source},
          {QStringLiteral("transform"), identity},
          {QStringLiteral("outWidth"), 64},
          {QStringLiteral("outHeight"), 8193}},
         QStringLiteral("session_failed"),
         QStringLiteral("writer rejects video input")},
        {"a first picture past the pixel cap",
         {{QStringLiteral("path"), pastTheCap}},
         QStringLiteral("no_video_track"),
         QStringLiteral("video size out of range in big.flv")},
        {"a picture that grows past the pixel cap",
         {{QStringLiteral("path"), QStringLiteral(TOVIK_MEDIA_FIXTURES "/size_grows_past_cap.ts")},
          {QStringLiteral("transform"), identity},
          {QStringLiteral("outWidth"), 64},
          {QStringLiteral("outHeight"), 48}},
         QStringLiteral("export_failed"),
         QStringLiteral("video size out of range")},
    };
    std::int64_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueMap arguments = c.arguments;
        arguments.insert(QStringLiteral("outPath"), out(QStringLiteral("refused.mp4")));
        const ValueMap error = exportAndWait(++id, arguments);
        // The whole map is compared, so a missing or an extra key fails as well as a wrong value.
        EXPECT_EQ(error, (ValueMap{{QStringLiteral("sessionId"), Value(id)},
                                   {QStringLiteral("type"), Value("error")},
                                   {QStringLiteral("code"), Value(c.code)},
                                   {QStringLiteral("message"), Value(c.message)}}))
            << describe(Value(error)).toStdString();
        // The error is the export's one event: no progress comes before it and no second end after
        // it.
        EXPECT_EQ(client.eventsOf(id).size(), 1U);
        // The sources stay, while refused.mp4 and any temporary file must be gone. As the check
        // runs after each case, it shows which one left a file.
        EXPECT_EQ(leftovers({QStringLiteral("in.mp4"), QStringLiteral("tone.mp4"),
                             QStringLiteral("big.flv")}),
                  QStringList());
    }
}

// Sound whose layout changes halfway is resampled anew from the change; sound outside the bounds
// played here is left out. Either way the crop is written, and no frame of sound asks for more
// than a second's buffers.
TEST_F(FfmpegVideoExport, AReencodeFollowsOddSoundOrLeavesItOut) {
    // Pairs a stored sound and its container with the sound codec expected in the export, where
    // NONE means that the sound was left out.
    struct Case {
        const char* name;
        const char* file;
        const char* container;
        test::StoredSound sound;
        AVCodecID written;
    };
    const Case cases[] = {
        {"MP3 turning from stereo to mono", "mono.mp4", "mp4", test::mp3TurningMono(38, 39),
         AV_CODEC_ID_AAC},
        {"PCM that says 1 Hz", "slow.mkv", "matroska", test::silentPcm(1, 2, 3, 512),
         AV_CODEC_ID_NONE},
    };
    std::int64_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestVideo video;
        video.frames = 20;
        video.storedSound = c.sound;
        video.container = c.container;
        const QString source = clip(QString::fromUtf8(c.file), video);
        const test::AllocationMeter meter;
        // The transform moves the picture 8 to the left, so source columns 8 to 55 become output
        // columns 0 to 47.
        const ValueMap done = exportAndWait(
            ++id, {{QStringLiteral("path"), source},
                   {QStringLiteral("outPath"), out(QStringLiteral("crop.mp4"))},
                   {QStringLiteral("transform"), Value(ValueList{1, 0, -8, 0, 1, 0, 0, 0, 1})},
                   {QStringLiteral("outWidth"), 48},
                   {QStringLiteral("outHeight"), 48}});
        ASSERT_EQ(vexo::stringArg(done, QStringLiteral("type")), QStringLiteral("done"))
            << vexo::describe(Value(done)).toStdString();
        if (test::AllocationMeter::available()) {
            // The limit is 16 MiB for a single allocation. A second of stereo at 44100 Hz in
            // 4-byte samples takes 352,800 bytes, far below it. At 1 Hz each sample lasts a
            // second, so resampling a block of a hundred would ask for about 35 MB.
            EXPECT_LT(meter.largest(), std::size_t{16} << 20);
        }
        const auto file = readExported(out(QStringLiteral("crop.mp4")));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->storedSize, QSize(48, 48));
        EXPECT_EQ(file->audioCodec, c.written);
        // The video keeps its full two seconds in both cases, also when its sound is left out.
        EXPECT_NEAR(double(file->durationMs), 2000, 150);
    }
}

// A video whose pictures change size (a screen recording, a call) is re-encoded whole: pictures
// of the new size are drawn over the stored one.
TEST_F(FfmpegVideoExport, AReencodeFollowsPicturesThatChangeSize) {
    // The first ten pictures are 64 x 48 and the next ten 48 x 64. MPEG-TS carries the H.264
    // parameter sets within the stream, so the size can change midway.
    test::TestVideo turning = threeSeconds();
    turning.frames = 20;
    turning.toneHz = 0;
    turning.laterSizeFrom = 10;
    turning.laterSize = QSize(48, 64);
    turning.container = "mpegts";
    const QString source = clip(QStringLiteral("turning.ts"), turning);
    const ValueMap done = exportAndWait(
        70, {{QStringLiteral("path"), source},
             {QStringLiteral("outPath"), out(QStringLiteral("whole.mp4"))},
             {QStringLiteral("transform"), Value(ValueList{1, 0, 0, 0, 1, 0, 0, 0, 1})},
             {QStringLiteral("outWidth"), 64},
             {QStringLiteral("outHeight"), 48}});
    ASSERT_EQ(vexo::stringArg(done, QStringLiteral("type")), QStringLiteral("done"))
        << vexo::describe(Value(done)).toStdString();
    // Every frame, in order, past the change too. (The encoder's reordering leaves the last one
    // behind the end of the file's edit list, as in every re-encode.)
    const auto numbers = frameNumbersOf(out(QStringLiteral("whole.mp4")));
    ASSERT_GE(numbers.size(), 19U);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // With no trim, a picture's place in the list is its number. A dropped, repeated or
        // swapped picture shows at the first place where the two differ, and an unreadable one
        // fails too.
        EXPECT_EQ(numbers[i], int(i));
    }
}

// An exception on the export's worker (here out of memory, from the listener) fails the export
// with its reason and leaves no file, where it would end the program.
TEST_F(FfmpegVideoExport, AnExceptionOnTheWorkerFailsTheExport) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    VideoExportRequest request;
    request.path = source;
    request.outPath = out(QStringLiteral("thrown.mp4"));
    request.transform = VideoExportRequest::Transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
    request.outWidth = 64;
    request.outHeight = 48;
    // Shared by the test and the listener's functions, so it outlives the test body: if a check
    // ends the test early, the worker may still report before the fixture destroys the engine.
    struct Seen {
        std::atomic<int> terminal{0};
        QString code;
        QString message;
    };
    auto seen = std::make_shared<Seen>();
    VideoExportListener listener;
    // Thrown from inside the engine's own call to the listener, so it unwinds through the worker's
    // code.
    listener.progress = [](double) { throw std::bad_alloc(); };
    listener.done = [seen](const VideoExportDone&) { ++seen->terminal; };
    listener.failed = [seen](const QString& code, const QString& message) {
        // The strings are set before the atomic counter goes up. The test reads them after it has
        // seen the counter change, so it finds them complete.
        seen->code = code;
        seen->message = message;
        ++seen->terminal;
    };
    engine->start(request, listener);
    ASSERT_TRUE(waitUntil([&] { return seen->terminal.load() > 0; }, 20s));
    // The wait above ends at the first report. Once the worker is finished no second one can
    // follow, so the count below is final.
    engine.reset(); // waits for the worker
    engine = makeFfmpegVideoExportEngine();
    EXPECT_EQ(seen->terminal.load(), 1);
    EXPECT_EQ(seen->code, QStringLiteral("export_failed"));
    EXPECT_EQ(seen->message, QStringLiteral("out of memory"));
    EXPECT_EQ(leftovers({QStringLiteral("in.mp4")}), QStringList());
}

TEST_F(FfmpegVideoExport, TwoExportsRunAtOnceEachUnderItsOwnId) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    for (const std::int64_t id : {50, 51}) {
        // The second start is sent without waiting for the first export to end.
        client.call(QStringLiteral("start"),
                    ValueMap{{QStringLiteral("sessionId"), Value(id)},
                             {QStringLiteral("path"), source},
                             {QStringLiteral("outPath"), out(QStringLiteral("out%1.mp4").arg(id))},
                             {QStringLiteral("trimEndMs"), id == 50 ? 1000 : 2000}});
    }
    ASSERT_TRUE(waitUntil([&] { return client.terminalOf(50) && client.terminalOf(51); }, 20s));
    // The two lengths differ, 1000 and 2000 ms, so an event delivered under the wrong id would
    // show.
    EXPECT_EQ(vexo::intArg(*client.terminalOf(50), QStringLiteral("durationMs")), 1000);
    EXPECT_EQ(vexo::intArg(*client.terminalOf(51), QStringLiteral("durationMs")), 2000);
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("out50.mp4"))));
    EXPECT_TRUE(QFile::exists(out(QStringLiteral("out51.mp4"))));
}

TEST_F(FfmpegVideoExport, ACancelledExportEndsOnceAndLeavesNoFile) {
    const QString source = clip(QStringLiteral("in.mp4"), threeSeconds());
    // Copying and re-encoding are both tried, since either has to notice the cancel and remove its
    // unfinished file.
    for (const bool reencode : {false, true}) {
        SCOPED_TRACE(reencode ? "re-encode" : "passthrough");
        VideoExportRequest request;
        request.path = source;
        request.outPath = out(QStringLiteral("cancelled.mp4"));
        if (reencode) {
            request.transform = VideoExportRequest::Transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
            request.outWidth = 64;
            request.outHeight = 48;
        }
        struct Seen {
            std::atomic<int> terminal{0};
            std::atomic<bool> done{false};
            QString code;
        };
        auto seen = std::make_shared<Seen>();
        // The listener is handed over before start returns the job that it has to cancel, so it
        // holds a shared slot that is filled in afterwards.
        auto job = std::make_shared<std::shared_ptr<VideoExportJob>>();
        std::atomic<bool> started{false};
        VideoExportListener listener;
        // The export is stopped from its own first progress report, well before its end.
        listener.progress = [job, &started](double) {
            // The worker may report progress before start has returned here. Waiting for the flag
            // keeps it from using the slot while it is still empty.
            while (!started.load()) {
            }
            (*job)->cancel();
        };
        listener.done = [seen](const VideoExportDone&) {
            seen->done = true;
            ++seen->terminal;
        };
        listener.failed = [seen](const QString& code, const QString&) {
            seen->code = code;
            ++seen->terminal;
        };
        *job = engine->start(request, listener);
        // Set after the slot is filled; the atomic store makes the job pointer visible to the
        // waiting worker.
        started = true;
        ASSERT_TRUE(waitUntil([&] { return seen->terminal.load() > 0; }, 20s));
        engine.reset(); // waits for the worker
        // The next round of the loop starts its export on this engine.
        engine = makeFfmpegVideoExportEngine();
        EXPECT_EQ(seen->terminal.load(), 1);
        EXPECT_FALSE(seen->done.load());
        // A cancelled export ends through failed, with a code of its own, so a listener can tell
        // it from a real error.
        EXPECT_EQ(seen->code, QStringLiteral("cancelled"));
        EXPECT_EQ(leftovers({QStringLiteral("in.mp4")}), QStringList());
    }
}

TEST_F(FfmpegVideoExport, TheEngineGoingAwayCancelsWhatStillRunsInsteadOfWaiting) {
    // Thirty seconds to re-encode: still running when the engine goes.
    test::TestVideo thirtySeconds = threeSeconds({320, 240});
    // 300 frames at ten a second make the thirty seconds, at 320 x 240 to give the encoder more
    // work.
    thirtySeconds.frames = 300;
    const QString source = clip(QStringLiteral("long.mp4"), thirtySeconds);
    VideoExportRequest request;
    request.path = source;
    request.outPath = out(QStringLiteral("long-out.mp4"));
    request.transform = VideoExportRequest::Transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
    request.outWidth = 320;
    request.outHeight = 240;
    struct Seen {
        // The two flags are a handshake: the worker sets running from inside its progress report,
        // then stays there until the test sets going.
        std::atomic<bool> running{false};
        std::atomic<bool> going{false};
        std::atomic<int> terminal{0};
        std::atomic<bool> done{false};
        QString code;
    };
    auto seen = std::make_shared<Seen>();
    VideoExportListener listener;
    // The first progress report holds the export until the engine has begun to go.
    listener.progress = [seen](double) {
        seen->running = true;
        while (!seen->going.load()) {
            std::this_thread::yield();
        }
    };
    listener.done = [seen](const VideoExportDone&) {
        seen->done = true;
        ++seen->terminal;
    };
    listener.failed = [seen](const QString& code, const QString&) {
        seen->code = code;
        ++seen->terminal;
    };
    engine->start(request, listener);
    ASSERT_TRUE(waitUntil([&] { return seen->running.load(); }, 20s));
    // Has to come before the reset. The reset waits for the worker and the worker waits for this
    // flag, so in the other order neither would go on.
    seen->going = true;
    engine.reset();
    // No wait is needed here: the reset has already waited for the worker, so its last report is
    // in.
    EXPECT_EQ(seen->terminal.load(), 1);
    EXPECT_FALSE(seen->done.load()) << "the engine waited for the export to finish";
    EXPECT_EQ(seen->code, QStringLiteral("cancelled"));
    EXPECT_EQ(leftovers({QStringLiteral("long.mp4")}), QStringList());
    // Puts an engine back for the fixture's client, which reads this member.
    engine = makeFfmpegVideoExportEngine();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
