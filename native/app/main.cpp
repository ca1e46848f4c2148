#include "native/app/app_loader.h"
#include "native/app/crash_handler.h"
#include "native/app/host.h"
#include "native/app/single_instance.h"
#include "native/vexo/data_root.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Cameras and sound go through Qt Multimedia's FFmpeg backend, which drives V4L2 cameras
    // itself; it must be chosen before any multimedia object exists.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovik"));
    QApplication::setApplicationName(QStringLiteral("Tovik"));
    QGuiApplication::setDesktopFileName(orvane::programDesktopId());
    QApplication::setQuitOnLastWindowClosed(true);

    // The only argument the program reads: a deep link from the desktop entry.
    const QString url = QApplication::arguments().value(1);
    if (orvane::SingleInstance::forwardToRunning(url)) {
        return 0;
    }
    // A crash from here on leaves a report that the next run logs.
    orvane::installCrashHandler(orvane::crashReportsFolder(orvane::hostDataRoot()));
    orvane::SingleInstance instance;
    instance.listen();

    orvane::Host host;
    if (const int started = host.start(orvane::defaultAppLibraryPath()); started != 0) {
        return started;
    }
    QObject::connect(&instance, &orvane::SingleInstance::urlReceived,
                     [&host](const QString& link) { host.openUrl(link); });
    QObject::connect(&instance, &orvane::SingleInstance::activationRequested,
                     [&host] { host.activate(); });

    host.window().show();
    if (!url.isEmpty()) {
        host.openUrl(url);
    }
    return QApplication::exec();
}
