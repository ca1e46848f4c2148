// Reads one video through the media engine the way Orvane does: this program links the host
// without the engine's code, so the engine comes from the module beside it. Prints whether FFmpeg
// was mapped before and after, and what was read:
//   media_module_probe <video>  ->  "before 0 after 1 size 64x48" or "... error <why>"

#include "native/vexo/video_frame_source.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

bool ffmpegMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: media_module_probe <video>\n");
        return 2;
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
