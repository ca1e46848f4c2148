/*
 * Starts the application through its entry point as a host would, with a context of ABI version,
 * window, messenger and texture registry. One test follows a successful start until the
 * application shows, then checks that the process-wide defaults are cleared; the other checks that
 * unusable contexts are refused.
 */
#include "app/app_main.h"
#include "app/core/platform/data_roots.h"
#include "app/shell/startup.h"
#include "app/shell/tovik_app.h"
#include "tests/app/shell/offline_server_config.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/host/texture_registry.h"

#include <QMainWindow>

#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

TEST(AppEntry, FillsTheHostWindowAndKeepsItsMessenger) {
    // Stored before the entry point runs, so that the configuration is already in the data root at
    // start.
    tovik::test::storeOfflineServerConfig(tovik::appDataRoot());
    QMainWindow window;
    {
        // The inner scope ends the messengers and textures before the window. The defaults point
        // at these objects, so they must be null afterwards or they would dangle.
        vexo::MessengerPair messengers;
        vexo::TextureRegistry textures;
        const VexoHostContext host{kVexoHostAbiVersion, &window, &messengers.app(), &textures};
        ASSERT_EQ(tovik_app_main(&host), 0);
        EXPECT_EQ(vexo::defaultTextureRegistry(), &textures);
        auto* root = dynamic_cast<tovik::RootHost*>(window.centralWidget());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->objectName(), QStringLiteral("TovikAppRoot"));
        EXPECT_EQ(vexo::defaultMessenger(), &messengers.app());
        // A fresh data root: the application runs, signed out.
        ASSERT_TRUE(tovik::test::waitUntil([&] { return root->current() != nullptr; }));
        EXPECT_NE(dynamic_cast<tovik::TovikApp*>(root->current()), nullptr);
    }
    EXPECT_EQ(vexo::defaultMessenger(), nullptr);
    EXPECT_EQ(vexo::defaultTextureRegistry(), nullptr);
}

TEST(AppEntry, RefusesAHostItDoesNotKnow) {
    QMainWindow window;
    vexo::MessengerPair messengers;
    vexo::TextureRegistry textures;
    // Each context differs from a valid one in a single field, so a refusal can only come from
    // that field.
    const VexoHostContext newer{kVexoHostAbiVersion + 1, &window, &messengers.app(), &textures};
    const VexoHostContext windowless{kVexoHostAbiVersion, nullptr, &messengers.app(), &textures};
    const VexoHostContext withoutChannels{kVexoHostAbiVersion, &window, nullptr, &textures};
    const VexoHostContext withoutTextures{kVexoHostAbiVersion, &window, &messengers.app(), nullptr};
    EXPECT_NE(tovik_app_main(&newer), 0);
    EXPECT_NE(tovik_app_main(&withoutTextures), 0);
    EXPECT_NE(tovik_app_main(&windowless), 0);
    EXPECT_NE(tovik_app_main(&withoutChannels), 0);
    EXPECT_NE(tovik_app_main(nullptr), 0);
    EXPECT_EQ(window.centralWidget(), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
