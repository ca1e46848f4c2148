// Reads one video through the media engine the way Orvane does: this program links the host
// without the engine's code, so the engine comes from the module beside it. Prints whether FFmpeg
// was mapped before and after, and what was read:
//   media_module_probe <video>  ->  "before 0 after 1 size 64x48" or "... error <why>"
// Or makes a camera effect's processor the way the effects plug-in does, and prints whether
// OpenCV was mapped before and after:
//   media_module_probe --effects  ->  "before 0 factory 0 after 1 processor 1" (or "no face data")
// Or asks the program's sound server for its sources, and prints whether libpulse was mapped
// before and after:
//   media_module_probe --sound  ->  "before 0 after 1 reachable 0"
// Or converts a second of 48 kHz stereo the way a capture does, and prints whether libswresample
// was mapped before and after, and how many 640-byte frames came out:
//   media_module_probe --resample  ->  "before 0 after 1 frames 49"

#include "native/vexo/audio/sound_module.h"
#include "native/vexo/camera_effects/camera_effect_host.h"
#include "native/vexo/video_frame_source.h"
#include "native/vexo_core/audio/pcm_pipeline.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

bool ffmpegMapped() {
    return mapped("libavcodec");
}

int askTheSoundServer() {
    const bool before = mapped("libpulse");
    const auto server = orvane::makeProgramSoundServer();
    const bool reachable = server->snapshot().reachable;
    std::printf("before %d after %d reachable %d\n", before, mapped("libpulse"), reachable);
    return 0;
}

int resampleASecond() {
    const bool before = mapped("libswresample");
    orvane::audio::CapturePipeline pipeline(orvane::makeProgramResampler);
    const orvane::audio::SampleSpec spec{orvane::audio::SampleFormat::S16, 48000, 2};
    if (!pipeline.open(1, spec)) {
        std::printf("before %d after %d no resampler\n", before, mapped("libswresample"));
        return 1;
    }
    const std::vector<std::byte> second(std::size_t(48000 * spec.bytesPerFrame()));
    int frames = 0;
    pipeline.push(1, second.data(), second.size(), [&](auto) { ++frames; });
    std::printf("before %d after %d frames %d\n", before, mapped("libswresample"), frames);
    return 0;
}

int makeEffectProcessor() {
    const bool before = mapped("libopencv");
    const auto factory = orvane::effects::CameraEffectHost::processors();
    if (!factory) {
        std::printf("no face data\n");
        return 0;
    }
    const bool afterFactory = mapped("libopencv");
    const auto processor = factory->makeProcessor(orvane::effects::CameraEffect::blur);
    std::printf("before %d factory %d after %d processor %d\n", before, afterFactory,
                mapped("libopencv"), processor != nullptr);
    return processor ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: media_module_probe <video> | --effects | --sound | --resample\n");
        return 2;
    }
    if (qstrcmp(argv[1], "--effects") == 0) {
        return makeEffectProcessor();
    }
    if (qstrcmp(argv[1], "--sound") == 0) {
        return askTheSoundServer();
    }
    if (qstrcmp(argv[1], "--resample") == 0) {
        return resampleASecond();
    }
    const bool before = ffmpegMapped();
    QString error;
    const auto source = orvane::VideoFrameSource::open(QString::fromLocal8Bit(argv[1]), &error);
    const bool after = ffmpegMapped();
    if (!source) {
        std::printf("before %d after %d error %s\n", before, after, qPrintable(error));
        return 1;
    }
    const QSize size = source->displaySize();
    std::printf("before %d after %d size %dx%d\n", before, after, size.width(), size.height());
    return 0;
}
