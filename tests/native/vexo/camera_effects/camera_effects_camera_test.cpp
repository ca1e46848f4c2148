#include "native/vexo/camera/synthetic_camera.h"
#include "native/vexo/x_plugin.h"
#include "tests/native/vexo/audio/audio_channel_client.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "vexo/src/host/texture_registry.h"

#include <QDeadlineTimer>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdlib>
#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using test::AudioChannelClient;
using vexo::Value;
using vexo::ValueMap;

class GrantedCapture final : public CapturePermissions {
public:
    bool isGranted(CaptureFacility) const override { return true; }
};

// The largest step between neighbouring pixels along a row through the colour bars: the bars'
// hard edges in the test camera's picture, a gentle slope once the picture is blurred.
int sharpestStep(const QImage& image) {
    const int y = image.height() / 6;
    int largest = 0;
    for (int x = 0; x + 1 < image.width(); ++x) {
        const QRgb left = image.pixel(x, y);
        const QRgb right = image.pixel(x + 1, y);
        largest = std::max({largest, std::abs(qRed(left) - qRed(right)),
                            std::abs(qGreen(left) - qGreen(right)),
                            std::abs(qBlue(left) - qBlue(right))});
    }
    return largest;
}

// The whole hub on the test camera: the camera plug-in lends its instances to the effects.
class CameraEffectsOnTheTestCamera : public ::testing::Test {
protected:
    CameraEffectsOnTheTestCamera() {
        XPlugin::Backends backends;
        backends.secretStore = [] {
            return std::make_unique<test::MemorySecretBackend>(
                std::make_shared<test::MemorySecretBackend::State>());
        };
        backends.camera = [] { return std::make_shared<camera::SyntheticCameraBackend>(); };
        backends.capturePermissions = std::make_shared<GrantedCapture>();
        backends.cameraFolder = folder.path();
        hub = std::make_unique<XPlugin>(std::move(backends));
        PluginRegistrar registrar(messengers.host(), registry);
        hub->registerWith(registrar);
    }

    static std::shared_ptr<AudioChannelClient::Reply>
    waitFor(std::shared_ptr<AudioChannelClient::Reply> reply) {
        const QDeadlineTimer deadline(10000);
        while (!reply->answered && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return reply;
    }
    bool waitForPhase(const QString& phase) {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            for (const auto& event : effects.received) {
                if (vexo::stringArg(event.map, QStringLiteral("phase")) == phase) {
                    return true;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }
    QImage photo() {
        const auto reply = waitFor(camera.send(
            "takePicture", ValueMap{{"handle", handle}, {"snapshotOrientation", "portraitUp"}}));
        EXPECT_FALSE(reply->error) << reply->error->code.toStdString();
        const auto path = reply->value ? vexo::stringArg(*reply->value, "path") : std::nullopt;
        return path ? QImageReader(*path).read() : QImage();
    }
    // The next frame the preview texture hands out.
    QImage previewFrame() {
        const QDeadlineTimer deadline(10000);
        registry->copyFrame(textureId);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const QImage frame = registry->copyFrame(textureId);
            if (!frame.isNull()) {
                return frame;
            }
        }
        return {};
    }
    void openCamera() {
        const auto created = waitFor(
            camera.send("create", ValueMap{{"cameraId", camera::SyntheticCameraBackend::kFrontId},
                                           {"enableAudio", false},
                                           {"preset", "high"}}));
        ASSERT_TRUE(created->value);
        handle = vexo::intArg(*created->value, "handle").value_or(-1);
        textureId = vexo::intArg(*created->value, "textureId").value_or(-1);
        ASSERT_TRUE(waitFor(camera.send("initialize", ValueMap{{"handle", handle}}))->value);
    }

    QTemporaryDir folder;
    vexo::MessengerPair messengers;
    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    std::unique_ptr<XPlugin> hub;
    AudioChannelClient camera{messengers.app(), QStringLiteral("vexo/camera")};
    AudioChannelClient effects{messengers.app(), QStringLiteral("vexo/camera_effects")};
    std::int64_t handle = -1;
    std::int64_t textureId = -1;
};

TEST_F(CameraEffectsOnTheTestCamera, BlurCoversTheWholePictureWithoutAFaceAndOffRestoresIt) {
    if (*effects.call("available").value != Value(true)) {
        GTEST_SKIP() << "camera effects are unavailable here: opencv-data is not installed";
    }
    openCamera();
    // The camera streams before the effect is set, so that its first frame meets the deadline.
    ASSERT_FALSE(previewFrame().isNull());
    effects.listen();
    const QString track = QStringLiteral("camera/%1").arg(handle);
    const auto set = waitFor(effects.send(
        "setEffect", ValueMap{{"trackId", track}, {"effect", "blur"}, {"generation", 1}}));
    ASSERT_TRUE(set->value) << (set->error ? set->error->code.toStdString() : "no answer");
    EXPECT_TRUE(set->value->isNull());
    ASSERT_TRUE(waitForPhase("active"));
    EXPECT_EQ(vexo::stringArg(effects.received[1].map, "phase"), QStringLiteral("applying"));

    // The classical segmenter finds no face in a drawing, so its masks are refused as empty and
    // the whole picture is blurred: preview and photo alike.
    EXPECT_LT(sharpestStep(previewFrame()), 40);
    const QImage blurred = photo();
    ASSERT_FALSE(blurred.isNull());
    EXPECT_EQ(blurred.size(), QSize(1280, 720));
    EXPECT_LT(sharpestStep(blurred), 40);

    EXPECT_TRUE(waitFor(effects.send("clear", ValueMap{{"generation", 2}}))->value);
    // A frame that was in the effect while the clear ran may still come out blurred; the ones
    // after it are the camera's own.
    const QDeadlineTimer deadline(10000);
    int step = 0;
    while (step <= 150 && !deadline.hasExpired()) {
        step = sharpestStep(previewFrame());
    }
    EXPECT_GT(step, 150);
    EXPECT_GT(sharpestStep(photo()), 150);

    // An instance that is gone is no track.
    ASSERT_TRUE(waitFor(camera.send("dispose", ValueMap{{"handle", handle}}))->value);
    const auto gone = waitFor(effects.send(
        "setEffect", ValueMap{{"trackId", track}, {"effect", "dim"}, {"generation", 3}}));
    ASSERT_TRUE(gone->error);
    EXPECT_EQ(gone->error->code, "track_not_found");
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
