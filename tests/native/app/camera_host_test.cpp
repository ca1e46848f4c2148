#include "app/shell/camera_screen.h"
#include "native/app/host.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/native/vexo/camera/movie_probe.h"
#include "tests/native/vexo/camera/movie_start_watch.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/decoded_webp.h"
#include "tests/support/run_task.h"
#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/media/camera/camera_page_model.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using tovik::test::waitUntil;

class GrantingPermissions final : public CapturePermissions {
public:
    bool isGranted(CaptureFacility) const override { return true; }
};

using orvane::test::MovieProbe;
using orvane::test::MovieStartWatch;
using orvane::test::OpenedMovie;
using orvane::test::probeMovie;
using tovik::test::decodedWebP;

// The sound track's first channel decoded as floats, and its sample rate.
struct DecodedSound {
    std::vector<float> samples;
    int rate = 0;
};

DecodedSound decodeSound(const QString& path) {
    DecodedSound sound;
    const OpenedMovie movie(path);
    AVFormatContext* format = movie.format;
    if (!format) {
        return sound;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        sound.rate = decoder->sample_rate;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                // The AAC decoder gives planar floats; the first plane is the first channel.
                if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
                    const auto* data = reinterpret_cast<const float*>(frame->extended_data[0]);
                    const int step =
                        frame->format == AV_SAMPLE_FMT_FLT ? frame->ch_layout.nb_channels : 1;
                    for (int i = 0; i < frame->nb_samples; ++i) {
                        sound.samples.push_back(data[i * step]);
                    }
                }
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0) {
                drain();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    return sound;
}

// The frequency of a pure tone by its rising zero crossings, leaving out the first and last
// tenth of a second (the encoder's ramp in and out).
double toneFrequency(const DecodedSound& sound) {
    const std::size_t margin = std::size_t(sound.rate / 10);
    if (sound.rate <= 0 || sound.samples.size() <= 2 * margin + 1) {
        return 0;
    }
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = margin + 1; i < sound.samples.size() - margin; ++i) {
        if (sound.samples[i - 1] < 0 && sound.samples[i] >= 0) {
            first = crossings == 0 ? i : first;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(sound.rate) / double(last - first) : 0;
}

QString appLibraryPath() {
    return QDir(QStringLiteral(TOVIK_BIN_DIR)).filePath(QStringLiteral("libApp.so"));
}

// The program as Orvane runs it with the test camera: App loaded from libApp.so, its camera
// screen's model on the host's camera plug-in.
class CameraHostTest : public ::testing::Test {
protected:
    CameraHostTest() : host(backends()) {}

    XPlugin::Backends backends() {
        XPlugin::Backends given{[] {
            return std::make_unique<test::MemorySecretBackend>(
                std::make_shared<test::MemorySecretBackend::State>());
        }};
        given.camera = [] { return std::make_shared<camera::SyntheticCameraBackend>(); };
        given.capturePermissions = std::make_shared<GrantingPermissions>();
        given.cameraFolder = folder.filePath(QStringLiteral("vexo_camera"));
        return given;
    }

    vexo::CameraPageModel& page() {
        vexo::CameraPageModel::Setup setup;
        setup.texts = {"Failed to access camera", "No camera found", "Camera error"};
        setup.normalize = [this](vexo::CaptureRecord record) -> QCoro::Task<QString> {
            co_return co_await tovik::normalizeCameraCapture(std::move(record), folder.path());
        };
        setup.finish = [this](vexo::XMediaPtr media) { results.push_back(std::move(media)); };
        model = std::make_unique<vexo::CameraPageModel>(session, std::move(setup));
        runTask(model->start());
        return *model;
    }

    void TearDown() override {
        if (model) {
            runTask(model->close());
        }
        runTask(session.close());
    }

    QTemporaryDir folder;
    tovik::test::OfflineServerConfig offline;
    Host host;
    vexo::CameraSession session;
    std::unique_ptr<vexo::CameraPageModel> model;
    std::vector<vexo::XMediaPtr> results;
};

TEST_F(CameraHostTest, ThePreviewMovesAndAPhotoComesBackUprightAsWebP) {
    ASSERT_EQ(host.start(appLibraryPath()), 0);
    auto& camera = page();
    ASSERT_EQ(camera.errorMessage(), std::nullopt);
    vexo::XCameraController* controller = session.controller();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->description().lens, vexo::XCameraLens::front);

    // Two preview frames half a second apart show the card in different places.
    vexo::XCameraPreview preview(*controller);
    preview.resize(320, 180);
    const auto frameNow = [&] {
        QImage shown(320, 180, QImage::Format_RGB32);
        EXPECT_TRUE(waitUntil(
            [&] {
                preview.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
                return !preview.lastFrame().isNull();
            },
            std::chrono::seconds(10)));
        return preview.lastFrame().copy();
    };
    const QImage first = frameNow();
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    const QImage later = frameNow();
    EXPECT_EQ(first.size(), QSize(1280, 720));
    EXPECT_NE(first.copy(0, 300, 1280, 200), later.copy(0, 300, 1280, 200));

    runTask(camera.takePhoto());
    ASSERT_EQ(results.size(), 1u);
    QFile webp(results[0]->file());
    ASSERT_TRUE(webp.open(QIODevice::ReadOnly));
    const QImage photo = decodedWebP(webp.readAll());
    EXPECT_EQ(photo.size(), QSize(1280, 720));
    // Upright and not mirrored: the red mark is on the left.
    EXPECT_GT(qRed(photo.pixel(6, 360)), 170);
    EXPECT_LT(qGreen(photo.pixel(6, 360)), 90);
    EXPECT_LT(qRed(photo.pixel(1273, 360)), 170);
    // The plug-in's JPEG is gone once the WebP exists.
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("vexo_camera")))
                    .entryList({QStringLiteral("*.jpg")}, QDir::Files)
                    .isEmpty());
}

TEST_F(CameraHostTest, ARightClickRecordingOfTwoSecondsHasH264AndSound) {
    ASSERT_EQ(host.start(appLibraryPath()), 0);
    auto& camera = page();
    const MovieStartWatch movieStart(session);
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    runTask(camera.takeVideo());
    ASSERT_TRUE(camera.recording());
    // Held for two seconds from when the movie has begun, as a user holds on once the screen
    // shows the recording (a busy machine can take a while to get the first frames written).
    ASSERT_TRUE(waitUntil([&] { return movieStart.started(); }, std::chrono::seconds(20)))
        << "the recorder writes the movie's first frame";
    waitUntil([] { return false; }, std::chrono::milliseconds(2000));
    runTask(camera.takePhoto()); // the tap in video mode ends the recording
    const double askedSeconds = sinceAsked.elapsed() / 1000.0;
    ASSERT_EQ(results.size(), 1u);
    const MovieProbe movie = probeMovie(results[0]->file());
    // The two seconds held, less at most the frames a starved camera thread was late with at
    // the stop; and no more than the time from the start's call to the stop's answer.
    EXPECT_GE(movie.seconds, 1.8);
    EXPECT_LE(movie.seconds, askedSeconds + 0.1);
    EXPECT_TRUE(movie.h264);
    EXPECT_TRUE(movie.aac);
    // The test camera's microphone is a 1 kHz tone.
    EXPECT_NEAR(toneFrequency(decodeSound(results[0]->file())), 1000, 10);
}

TEST_F(CameraHostTest, WithoutACameraTheScreenSaysSo) {
    // The program's own choice of cameras, as `ORVANE_CAMERA=none` makes it.
    qputenv("ORVANE_CAMERA", "none");
    Host bare;
    ASSERT_EQ(bare.start(appLibraryPath()), 0);
    const auto shown = page().errorMessage();
    qunsetenv("ORVANE_CAMERA");
    EXPECT_EQ(shown, QStringLiteral("No camera found"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
