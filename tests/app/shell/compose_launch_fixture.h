#pragma once

#include "app/shell/tovik_media_host.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "vexo/src/media/media_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace tovik::test {

// The widgets of type T under `parent`, in the order Qt keeps its children.
template <typename T> std::vector<T*> widgetsOf(QWidget& parent) {
    std::vector<T*> found;
    for (QWidget* child : parent.findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) {
            found.push_back(typed);
        }
    }
    return found;
}

// Alice's program beside Bob's client with the application's media host installed, as the
// program installs it at start: what the compose page's runs start from.
class ComposeLaunchFixture : public ChatLaunchTest {
protected:
    void SetUp() override {
        ChatLaunchTest::SetUp();
        installTovikMediaHost();
    }
    void TearDown() override {
        ChatLaunchTest::TearDown();
        vexo::MediaHost::install(nullptr);
    }

    template <typename S> std::shared_ptr<S> active() {
        return std::dynamic_pointer_cast<S>(app().router().activeScreen());
    }

    QWidget* named(const QString& name) { return _root->findChild<QWidget*>(name); }

    // A picture of the window in the build's screens folder, to be looked at.
    void saveWindow(const QString& name) {
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        _root->grab().save(screens.filePath(name + QStringLiteral(".png")));
    }
};

} // namespace tovik::test
