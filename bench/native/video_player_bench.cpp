#include "bench/resident_memory.h"
#include "native/vexo/media_toolkit/frame_converter.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_player/ffmpeg_player_backend.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/video/still_video_backend.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/video/x_video_player.h"
#include "vexo/src/video/x_video_player_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <malloc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {
namespace TOVIK_UNITY_ID {

// A clip with moving detail, so the decoder does real work: H.264, a key frame a second.
QString videoClip(QSize size, int frames, int toneHz) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(
        QStringLiteral("clip-%1x%2-%3.mp4").arg(size.width()).arg(size.height()).arg(frames));
    if (!QFile::exists(path)) {
        orvane::test::TestVideo video;
        video.codec = orvane::test::TestVideo::Codec::H264;
        video.size = size;
        video.framesPerSecond = 30;
        video.frames = frames;
        video.keyFrameInterval = 30;
        video.toneHz = toneHz;
        video.paint = [](int index, QSize at) {
            QImage picture(at, QImage::Format_RGB32);
            QLinearGradient sky(0, 0, at.width(), at.height());
            sky.setColorAt(0, QColor::fromHsv((index * 5) % 360, 180, 200));
            sky.setColorAt(1, QColor::fromHsv((index * 5 + 120) % 360, 160, 120));
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), sky);
            for (int i = 0; i < 40; ++i) {
                painter.fillRect((index * 13 + i * 97) % at.width(), (i * 53) % at.height(), 80, 60,
                                 QColor::fromHsv(i * 9 % 360, 200, 255));
            }
            return picture;
        };
        orvane::test::writeTestVideo(path, video);
    }
    return path;
}

bool spinUntil(const std::function<bool()>& condition) {
    return tovik::test::waitUntil(condition, std::chrono::seconds(5));
}

std::unique_ptr<orvane::FfmpegPlayerBackend> silentPlayer() {
    return std::make_unique<orvane::FfmpegPlayerBackend>(
        [] { return std::make_unique<orvane::RecordingAudioOutput>(); });
}

// One 1080p H.264 frame decoded and converted to RGB32, as the video thread does it.
void BM_VideoDecodeAndConvert1080p(benchmark::State& state) {
    const QString path = videoClip({1920, 1080}, 60, 0);
    auto demuxer = orvane::SafeDemuxer::open(path);
    auto decoder = orvane::MediaDecoder::open(demuxer->stream(demuxer->videoStream()));
    orvane::FrameConverter converter;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        QImage image;
        while (image.isNull()) {
            if (decoder->receive(frame) == 0) {
                image = converter.convert(frame);
                continue;
            }
            if (demuxer->read(packet) < 0) {
                demuxer->seekBackTo(demuxer->videoStream(), 0);
                decoder->flush();
                continue;
            }
            if (packet->stream_index == demuxer->videoStream()) {
                decoder->send(packet);
            }
            av_packet_unref(packet);
        }
        benchmark::DoNotOptimize(image);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
}
BENCHMARK(BM_VideoDecodeAndConvert1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pump tick of a paused player whose frame is already out: one clock reading, one look.
void BM_VideoPumpTickWithoutFrame(benchmark::State& state) {
    auto player = silentPlayer();
    player->load(videoClip({320, 240}, 30, 1000), {});
    spinUntil([&] { return player->status() != orvane::PlayerBackend::Status::Unknown; });
    spinUntil([&] { return !player->takeDueFrame().isNull(); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(player->takeDueFrame());
    }
}
BENCHMARK(BM_VideoPumpTickWithoutFrame)->Unit(benchmark::kMicrosecond);

// The app's view painting a new 1080p frame, turned a quarter, into 1200 x 900.
void BM_VideoViewPaint1080pAt1200x900(benchmark::State& state) {
    auto registry = std::make_shared<vexo::TextureRegistry>();
    auto mailbox = vexo::FrameMailbox::create(registry);
    vexo::test::StillVideoBackend backend(
        vexo::XVideoPlayerMetadata{QSizeF(1920, 1080), vexo::Millis(1000), 1});
    auto controller = vexo::XVideoPlayerController::file(QStringLiteral("/clip.mp4"), &backend);
    auto initialised = controller->initialize();
    spinUntil([&] { return controller->value().isInitialized; });
    vexo::XVideoPlayerView view(*controller, nullptr, registry.get());
    view.resize(1200, 900);
    QImage frame(1920, 1080, QImage::Format_RGB32);
    QPainter(&frame).fillRect(frame.rect(), QLinearGradient(0, 0, 1920, 1080));
    QImage target(1200, 900, QImage::Format_RGB32);
    for (auto _ : state) {
        mailbox->push(frame);
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_VideoViewPaint1080pAt1200x900)->Unit(benchmark::kMillisecond);

// From load to the first frame on hand, for a 720p clip with sound.
void BM_VideoOpenToFirstFrame(benchmark::State& state) {
    const QString path = videoClip({1280, 720}, 30, 1000);
    for (auto _ : state) {
        auto player = silentPlayer();
        QElapsedTimer elapsed;
        elapsed.start();
        player->load(path, {});
        spinUntil([&] { return !player->takeDueFrame().isNull(); });
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VideoOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

using tovik::bench::residentKiB;

// The resident peak (VmHWM) in KiB, and its reset to the resident size now.
long peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}
void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// A 4K clip with sound in a player shown at 1280 x 720 device pixels: the time from load to the
// first frame on hand, and how far the resident size peaks above where it was until the
// read-ahead and the frames decoded ahead have filled (peak_MiB).
void BM_Video4KOpenToFirstFrameShownAt720p(benchmark::State& state) {
    const QString path = videoClip({3840, 2160}, 30, 1000);
    for (auto _ : state) {
        auto player = silentPlayer();
        player->setShownSize({1280, 720});
        // What the last round freed goes back to the system, so the peak counts this round alone.
        malloc_trim(0);
        const long before = residentKiB();
        resetPeakResident();
        QElapsedTimer elapsed;
        elapsed.start();
        player->load(path, {});
        spinUntil([&] { return !player->takeDueFrame().isNull(); });
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        // The decoders keep going until the queues are full: that is part of the peak.
        QElapsedTimer settle;
        settle.start();
        while (!settle.hasExpired(500)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        state.counters["peak_MiB"] = double(peakResidentKiB() - before) / 1024.0;
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Video4KOpenToFirstFrameShownAt720p)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A 320x240 clip of 0.3 s looping for 60 s: the resident size after the first ten seconds stays
// where it was (reported in KiB, with the frames held counted by the registry's mailbox: one).
void BM_VideoLoopingMemoryOverAMinute(benchmark::State& state) {
    const QString path = videoClip({320, 240}, 9, 1000);
    for (auto _ : state) {
        auto player = std::make_unique<orvane::FfmpegPlayerBackend>(
            [] { return std::make_unique<orvane::RecordingAudioOutput>(false); });
        player->load(path, {});
        spinUntil([&] { return player->status() == orvane::PlayerBackend::Status::ReadyToPlay; });
        player->play(1.0);
        long settled = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        while (!elapsed.hasExpired(60'000)) {
            player->takeDueFrame();
            if (player->rate() == 0) {
                player->seekExact(0);
                player->play(1.0);
            }
            if (settled == 0 && elapsed.hasExpired(10'000)) {
                settled = residentKiB();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
        }
        state.counters["growth_KiB"] = double(residentKiB() - settled);
    }
}
BENCHMARK(BM_VideoLoopingMemoryOverAMinute)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace TOVIK_UNITY_ID
} // namespace
