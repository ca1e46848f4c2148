#pragma once

#include "tests/app/shell/app_launch_fixture.h"

#include <QCoreApplication>
#include <QDir>

namespace tovik::test {

// The program launched against the simulator's demo world; pictures go to
// build/<preset>/screens.
class DemoWorldLaunchFixture : public AppLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = AppLaunchTest::simOptions();
        options.seedFile =
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json");
        return options;
    }

    static QString screensFolder() {
        const QString folder = QDir(QCoreApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("../screens"));
        QDir().mkpath(folder);
        return folder;
    }
};

} // namespace tovik::test
