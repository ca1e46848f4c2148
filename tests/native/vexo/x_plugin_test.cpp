/*
 * Checks the hub that sets up the native plugins, from registration order down to single answers
 * over a channel. The registration tests build a MessengerPair, a hub and a registrar on the
 * pair's host end, then let registerWith install the handlers; calls sent from the app end
 * afterwards reach the plugins just registered. Backends passed to the hub's constructor replace
 * the secret store and, where needed, the camera. The last test works on process-wide Qt state
 * instead.
 */
#include "native/vexo/camera/synthetic_camera.h"
#include "native/vexo/x_plugin.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

// Hands the hub a factory, not a finished store. Each call builds a new State, so two stores made
// by it share no items.
XPlugin::Backends memoryKeyring() {
    return {[] {
        return std::make_unique<test::MemorySecretBackend>(
            std::make_shared<test::MemorySecretBackend::State>());
    }};
}

TEST(XPlugin, RegistersTheNineteenPluginsInTheirOrder) {
    vexo::MessengerPair messengers;
    XPlugin hub(memoryKeyring());
    PluginRegistrar registrar(messengers.host());
    hub.registerWith(registrar);

    EXPECT_EQ(hub.plugins().size(), 19U);
    // There are 29 names for 19 plugins: ten are events or changes channels that follow a channel
    // of the same stem, as vexo/drop/events follows vexo/drop.
    const QStringList expected{"vexo/file",
                               "vexo/crypto",
                               "vexo/clipboard",
                               "vexo/gallery",
                               "vexo/gallery/changes",
                               "vexo/camera",
                               "vexo/camera/events",
                               "vexo/audio_capture",
                               "vexo/audio_capture/events",
                               "vexo/audio_sink",
                               "vexo/audio_sink/events",
                               "vexo/video",
                               "vexo/video/events",
                               "vexo/video/export",
                               "vexo/video/export/events",
                               "vexo/url",
                               "vexo/notifications",
                               "vexo/notifications/events",
                               "vexo/window",
                               "vexo/window/events",
                               "vexo/screen_sources",
                               "vexo/camera_effects",
                               "vexo/camera_effects/events",
                               "vexo/secure_store",
                               "vexo/drop",
                               "vexo/drop/events",
                               "vexo/app_group",
                               "vexo/video_probe",
                               "vexo/image_probe"};
    // List equality covers order as well as content, so the static list has to move in step with
    // what registerWith does.
    EXPECT_EQ(messengers.host().handledChannels(), expected);
    EXPECT_EQ(XPlugin::channelsInRegistrationOrder(), expected);
}

TEST(XPlugin, ASecondRegistrationReplacesEveryPlugin) {
    vexo::MessengerPair messengers;
    XPlugin hub(memoryKeyring());
    PluginRegistrar registrar(messengers.host());
    hub.registerWith(registrar);
    // Weak pointers leave ownership where it was. Shared ones would keep the first plugins alive,
    // and expired() below could not show that they had been let go.
    std::vector<std::weak_ptr<NativePlugin>> first(hub.plugins().begin(), hub.plugins().end());

    hub.registerWith(registrar);
    EXPECT_EQ(hub.plugins().size(), 19U);
    for (const auto& earlier : first) {
        EXPECT_TRUE(earlier.expired());
    }
    // The secure store of the second registration serves the channel.
    vexo::MethodChannel store(messengers.app(), QStringLiteral("vexo/secure_store"));
    EXPECT_EQ(tovik::test::runTask(store.invoke(QStringLiteral("read"),
                                                vexo::ValueMap{{QStringLiteral("key"), "k"}})),
              vexo::Value());
}

TEST(XPlugin, TheDesktopGrantsTheMicrophoneOnlyWhereThereIsAnInput) {
    for (const bool microphone : {true, false}) {
        SCOPED_TRACE(microphone ? "an input" : "no input");
        vexo::MessengerPair messengers;
        XPlugin::Backends backends = memoryKeyring();
        // The flag is captured by value, and the factory must be in place before backends is moved
        // into the hub.
        backends.camera = [microphone] {
            auto cameras = std::make_shared<camera::SyntheticCameraBackend>();
            cameras->setSwitches({.microphone = microphone});
            return cameras;
        };
        XPlugin hub(std::move(backends));
        PluginRegistrar registrar(messengers.host());
        hub.registerWith(registrar);

        // Without one the camera page shows its microphone hint and a video records silently.
        vexo::MethodChannel camera(messengers.app(), QStringLiteral("vexo/camera"));
        EXPECT_EQ(tovik::test::runTask(
                      camera.invoke(QStringLiteral("audioPermissionStatus"), vexo::Value())),
                  vexo::Value(microphone));
        // Requesting yields the same answer as the status query: the switch alone decides both.
        EXPECT_EQ(tovik::test::runTask(
                      camera.invoke(QStringLiteral("requestAudioPermission"), vexo::Value())),
                  vexo::Value(microphone));
    }
}

TEST(XPlugin, TheSecureStoreFilesItsItemsUnderTheApplicationId) {
    // The desktop file name belongs to the whole process. A name left over from elsewhere would
    // hide the fallback checked next, so the test stops here if one is set.
    ASSERT_TRUE(QGuiApplication::desktopFileName().isEmpty());
    EXPECT_EQ(secureStoreServiceName(), QStringLiteral("io.kestrum.vexo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tovik"));
    EXPECT_EQ(secureStoreServiceName(), QStringLiteral("tovik"));
    // Puts the empty name back for tests that run later in this process.
    QGuiApplication::setDesktopFileName(QString());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
