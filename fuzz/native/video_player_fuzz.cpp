// Arbitrary bytes played as a video file: opened, played for a few frames, sought and played
// again, then dropped. Whatever the bytes, the player answers with a status (ready or failed)
// and frames within the size limits (of the size it reported, or of the size the pictures
// changed to); it never crashes, hangs or reads past its buffers.

#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_player/ffmpeg_player_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "video_player_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

template <typename Condition> bool runUntil(Condition condition, int limitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(limitMs)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pump(orvane::FfmpegPlayerBackend& player, int forMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!elapsed.hasExpired(forMs)) {
        const QImage frame = player.takeDueFrame();
        if (!frame.isNull() && (!orvane::SafeDemuxer::sizeAllowed(frame.width(), frame.height()) ||
                                frame.format() != QImage::Format_RGB32)) {
            std::abort(); // a frame that is not what the player plays
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // FFmpeg and Qt report every broken file; the fuzzer's own lines are what a run should show.
    av_log_set_level(AV_LOG_QUIET);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    application();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        orvane::FfmpegPlayerBackend player(
            [] { return std::make_unique<orvane::RecordingAudioOutput>(); });
        player.load(path, {});
        runUntil([&] { return player.status() != orvane::PlayerBackend::Status::Unknown; }, 2000);
        if (player.status() == orvane::PlayerBackend::Status::ReadyToPlay) {
            pump(player, 20);
            player.play(2.0);
            pump(player, 40);
            player.seekExact(std::int64_t(size % 3000));
            pump(player, 20);
            player.pause();
        }
    }
    QCoreApplication::processEvents();
    return 0;
}
