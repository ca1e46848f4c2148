#include "app/app_main.h"

#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

TEST(AppEntry, FillsTheHostWindow) {
    QMainWindow window;
    const VexoHostContext host{kVexoHostAbiVersion, &window};
    ASSERT_EQ(tovik_app_main(&host), 0);
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("TovikAppRoot"));
}

TEST(AppEntry, RefusesAHostItDoesNotKnow) {
    QMainWindow window;
    const VexoHostContext newer{kVexoHostAbiVersion + 1, &window};
    const VexoHostContext windowless{kVexoHostAbiVersion, nullptr};
    EXPECT_NE(tovik_app_main(&newer), 0);
    EXPECT_NE(tovik_app_main(&windowless), 0);
    EXPECT_NE(tovik_app_main(nullptr), 0);
    EXPECT_EQ(window.centralWidget(), nullptr);
}

} // namespace
