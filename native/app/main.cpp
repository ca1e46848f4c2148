#include "native/app/app_loader.h"
#include "native/app/main_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovik"));
    QApplication::setApplicationName(QStringLiteral("Tovik"));
    QApplication::setQuitOnLastWindowClosed(true);

    orvane::MainWindow window;

    const auto loaded = orvane::loadApp(orvane::defaultAppLibraryPath());
    if (const auto* failure = std::get_if<orvane::LoadFailure>(&loaded)) {
        std::fprintf(stderr, "Orvane: cannot load App: %s\n", qPrintable(failure->reason));
        return 1;
    }
    const VexoHostContext host{kVexoHostAbiVersion, &window};
    if (const int started = std::get<orvane::LoadedApp>(loaded).entry(&host); started != 0) {
        return started;
    }

    window.show();
    return QApplication::exec();
}
