#include "native/vexo/camera/movie_recorder.h"
#include "native/vexo/camera/qt_camera_backend.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/media/camera/camera_capture.h"
#include "vexo/src/media/camera/camera_flight.h"
#include "vexo/src/media/exif_orientation.h"
#include "vexo/src/webp/webp_encoder.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <benchmark/benchmark.h>
#include <cstring>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using orvane::camera::SyntheticCameraBackend;

constexpr QSize k720p(1280, 720);

QByteArray jpegOf(const QImage& picture, int quality = 90) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(picture);
    return buffer.data();
}

// A webcam's YUYV bytes of the test card, row after row.
QByteArray yuyvCard() {
    const QImage card = SyntheticCameraBackend::drawFrame(7);
    QByteArray bytes(qsizetype(k720p.width()) * 2 * k720p.height(), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (int y = 0; y < k720p.height(); ++y) {
        for (int x = 0; x < k720p.width(); x += 2, out += 4) {
            const QRgb a = card.pixel(x, y);
            const int luma = (qRed(a) * 77 + qGreen(a) * 150 + qBlue(a) * 29) >> 8;
            out[0] = uchar(luma);
            out[1] = 128;
            out[2] = uchar(luma);
            out[3] = 128;
        }
    }
    return bytes;
}

// A new frame for each conversion: a frame keeps the image it was converted to, so converting
// the same frame again would only hand that back.
QVideoFrame yuyvFrame(const QByteArray& card) {
    QVideoFrame frame(QVideoFrameFormat(k720p, QVideoFrameFormat::Format_YUYV));
    frame.map(QVideoFrame::WriteOnly);
    const int rowBytes = k720p.width() * 2;
    for (int y = 0; y < k720p.height(); ++y) {
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), card.constData() + y * rowBytes,
                    std::size_t(rowBytes));
    }
    frame.unmap();
    return frame;
}

void BM_CameraYuyvToRgb32(benchmark::State& state) {
    const QByteArray card = yuyvCard();
    for (auto _ : state) {
        state.PauseTiming();
        const QVideoFrame frame = yuyvFrame(card);
        state.ResumeTiming();
        benchmark::DoNotOptimize(orvane::camera::cameraFrameImage(frame));
    }
}
BENCHMARK(BM_CameraYuyvToRgb32)->Unit(benchmark::kMillisecond);

// An MJPEG webcam's frame: a JPEG decoded and turned into the preview's format.
void BM_CameraMjpegToRgb32(benchmark::State& state) {
    const QByteArray jpeg = jpegOf(SyntheticCameraBackend::drawFrame(7), 80);
    for (auto _ : state) {
        QImage decoded = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_CameraMjpegToRgb32)->Unit(benchmark::kMillisecond);

// The test camera's frame `index`, drawn outside the measured time.
QImage untimedFrame(benchmark::State& state, int index) {
    state.PauseTiming();
    QImage frame = SyntheticCameraBackend::drawFrame(index);
    state.ResumeTiming();
    return frame;
}

// One frame of the camera screen at 1200 × 900: the black page and the mirrored live preview
// covering its 3:4 slot.
void BM_CameraScreenFrame(benchmark::State& state) {
    QImage screen(1200, 900, QImage::Format_RGB32);
    int index = 0;
    for (auto _ : state) {
        const QImage frame = untimedFrame(state, index++);
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), Qt::black);
        painter.translate(262, 0);
        vexo::XCameraPreview::paintFrame(painter, frame, QSizeF(675, 900), 0, true);
    }
}
BENCHMARK(BM_CameraScreenFrame)->Unit(benchmark::kMillisecond);

// One frame of the flight from the picker's cell into the camera screen at 1200 × 900, half way:
// the picker beneath, the screen's black half faded in, and the mirrored live preview between the
// cell and its slot with its corners still rounded.
void BM_CameraFlightFrame(benchmark::State& state) {
    QImage screen(1200, 900, QImage::Format_RGB32);
    const vexo::CameraFlightFrame flight =
        vexo::cameraFlightFrame(QRectF(8, 600, 180, 180), QRectF(262, 0, 675, 900), 0.5);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(), flight.preview.size()), flight.cornerRadius,
                           flight.cornerRadius);
    int index = 0;
    for (auto _ : state) {
        const QImage frame = untimedFrame(state, index++);
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), QColor(0xF2, 0xF2, 0xF2));
        painter.setOpacity(flight.pageOpacity);
        painter.fillRect(screen.rect(), Qt::black);
        painter.setOpacity(1);
        painter.translate(flight.preview.topLeft());
        vexo::XCameraPreview::paintFrame(painter, frame, flight.preview.size(), 0, true, corners);
    }
}
BENCHMARK(BM_CameraFlightFrame)->Unit(benchmark::kMillisecond);

// A 12 MP photo from the plug-in turned into the WebP to send, as the worker does it.
void BM_Camera12MpJpegToWebP(benchmark::State& state) {
    const QByteArray jpeg =
        jpegOf(SyntheticCameraBackend::drawFrame(3).scaled(QSize(4032, 3024)), 90);
    for (auto _ : state) {
        const auto plan =
            vexo::planCameraCapture(jpeg, false, vexo::DeviceOrientation::portraitUp, 0);
        QBuffer buffer;
        buffer.setData(plan.decodeAsIs ? jpeg : vexo::stripJpegApp1(jpeg));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(true);
        const QImage pixels = reader.read().convertToFormat(QImage::Format_RGBA8888);
        vexo::WebPEncodeInput input;
        input.rgba = QByteArray(reinterpret_cast<const char*>(pixels.constBits()),
                                qsizetype(pixels.sizeInBytes()));
        input.width = pixels.width();
        input.height = pixels.height();
        input.quality = 80;
        benchmark::DoNotOptimize(vexo::encodeWebP(input));
    }
}
BENCHMARK(BM_Camera12MpJpegToWebP)->Unit(benchmark::kMillisecond)->Iterations(2);

// Ten seconds of 720p30 with sound through the recorder and the FFmpeg writer, as fast as it
// goes: "realtime" above 1 means the encoder keeps up with the camera, so no frame waits long
// enough to be dropped.
void BM_CameraRecording10s(benchmark::State& state) {
    QTemporaryDir folder;
    std::vector<QImage> frames;
    for (int i = 0; i < 30; ++i) {
        frames.push_back(SyntheticCameraBackend::drawFrame(i * 10));
    }
    const QByteArray tone(960 * 2, '\0');
    double seconds = 0;
    for (auto _ : state) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("movie.mp4"));
        QString why;
        std::chrono::microseconds now = 1s;
        orvane::camera::MovieRecorder recorder({path, 0, true},
                                               orvane::camera::openFfmpegMovieWriter(path, &why),
                                               [&] { return now; }, {});
        recorder.start();
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        int sound = 0;
        for (int frame = 0; frame < 302 && !done; ++frame) {
            const auto at = 1s + std::chrono::microseconds(frame * 1000000 / 30);
            while (1s + std::chrono::microseconds(sound * 20000) < at) {
                recorder.appendAudio(
                    {tone, 48000, 1, 1s + std::chrono::microseconds(sound * 20000)});
                ++sound;
            }
            now = at;
            recorder.appendVideo(frames[frame % frames.size()], at);
            if (frame == 300) {
                recorder.stop([&](orvane::camera::RecordingOutcome) { done = true; });
            }
        }
        recorder.stopDeadlinePassed();
        seconds = timer.elapsed() / 1000.0;
    }
    state.counters["realtime"] = seconds > 0 ? 10.0 / seconds : 0;
}
BENCHMARK(BM_CameraRecording10s)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace TOVIK_UNITY_ID
} // namespace
