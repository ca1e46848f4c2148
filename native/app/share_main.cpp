#include "native/app/app_loader.h"
#include "native/app/crash_handler.h"
#include "native/app/share_host.h"
#include "native/vexo/data_root.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovik"));
    // Its own name keeps the share window's frame apart from the program's.
    QApplication::setApplicationName(QStringLiteral("Tovik Share"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tovik-share"));

    // Nothing slow comes before the window: a shared folder is packed once it shows.
    auto parsed = orvane::parseShareCommandLine(QApplication::arguments().mid(1));
    if (const auto* refused = std::get_if<orvane::ShareRefusal>(&parsed)) {
        std::fprintf(stderr, "%s\n", qPrintable(refused->line));
        return orvane::kShareRefused;
    }
    orvane::installCrashHandler(orvane::crashReportsFolder(orvane::hostDataRoot()));

    orvane::ShareHost share(std::get<orvane::ShareRequest>(std::move(parsed)));
    share.onEnded = [](int exitCode) { QApplication::exit(exitCode); };
    if (const int started = share.start(orvane::defaultAppLibraryPath()); started != 0) {
        return started;
    }
    return share.exec();
}
