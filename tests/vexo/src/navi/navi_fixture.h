#pragma once

#include "tests/support/fake_time.h"
#include "tests/vexo/src/navi/test_screens.h"
#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_delegate.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>
#include <iostream>

namespace tovik::test {

// A window showing a router through its view, with time that moves only when the test says.
class RouterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 300);
        view = new vexo::XRouterView(router, &window);
        view->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        settle();
    }

    vexo::ScreenStack& stack() { return view->stack(); }

    // Runs frames until no animation asks for one (and the deferred steps after them ran).
    void settle() {
        for (int i = 0; i < 200 && time.wantsFrames(); ++i) {
            time.frame();
        }
        time.frame();
    }

    std::shared_ptr<TestScreen> screen(const char* name, QColor colour = Qt::white) {
        return std::make_shared<TestScreen>(QString::fromLatin1(name), &log, colour);
    }

    // Saves a picture of `widget` under the build folder and names it in the test output.
    static QString saveScreenshot(QWidget& widget, const QString& name) {
        const QString folder = QStringLiteral(TOVIK_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        const QImage image = widget.grab().toImage();
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
        return path;
    }

    FakeTime time;
    EventLog log;
    std::shared_ptr<HomeScreen> home = std::make_shared<HomeScreen>(&log);
    vexo::XRouter router{home};
    QWidget window;
    vexo::XRouterView* view = nullptr;
};

} // namespace tovik::test
