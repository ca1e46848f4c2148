#include "app/app_main.h"
#include "vexo/src/channels/binary_messenger.h"

#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

TEST(AppEntry, FillsTheHostWindowAndKeepsItsMessenger) {
    QMainWindow window;
    {
        vexo::MessengerPair messengers;
        const VexoHostContext host{kVexoHostAbiVersion, &window, &messengers.app()};
        ASSERT_EQ(tovik_app_main(&host), 0);
        ASSERT_NE(window.centralWidget(), nullptr);
        EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("TovikAppRoot"));
        EXPECT_EQ(vexo::defaultMessenger(), &messengers.app());
    }
    EXPECT_EQ(vexo::defaultMessenger(), nullptr);
}

TEST(AppEntry, RefusesAHostItDoesNotKnow) {
    QMainWindow window;
    vexo::MessengerPair messengers;
    const VexoHostContext newer{kVexoHostAbiVersion + 1, &window, &messengers.app()};
    const VexoHostContext windowless{kVexoHostAbiVersion, nullptr, &messengers.app()};
    const VexoHostContext withoutChannels{kVexoHostAbiVersion, &window, nullptr};
    EXPECT_NE(tovik_app_main(&newer), 0);
    EXPECT_NE(tovik_app_main(&windowless), 0);
    EXPECT_NE(tovik_app_main(&withoutChannels), 0);
    EXPECT_NE(tovik_app_main(nullptr), 0);
    EXPECT_EQ(window.centralWidget(), nullptr);
}

} // namespace
