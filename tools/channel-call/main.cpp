// channel-call CHANNEL METHOD [JSON | @FILE] [--save-bytes DIR] [--listen EVENT_CHANNEL --for
// DURATION] [--pcm FILE.wav]: see channel_call.h.

#include "native/vexo/native_plugin.h"
#include "native/vexo/x_plugin.h"
#include "tools/channel-call/channel_call.h"
#include "vexo/src/host/texture_registry.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

void printLine(FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    // The tool shows no window of its own: Qt's offscreen platform, unless asked for another, keeps
    // it off the desktop's session services. Plug-ins that reach the display themselves (screen
    // sources) still use $DISPLAY.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovik"));
    QApplication::setApplicationName(QStringLiteral("Tovik"));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(channelcall::kUsage, stdout);
        return 0;
    }
    auto parsed = channelcall::parseCommandLine(arguments, readWholeFile);
    if (!parsed.options) {
        printLine(stderr, QStringLiteral("channel-call: ") + parsed.error);
        std::fputs(channelcall::kUsage, stderr);
        return channelcall::kBadCommandLine;
    }

    vexo::MessengerPair messengers;
    auto textures = std::make_shared<vexo::TextureRegistry>();
    orvane::XPlugin hub;
    orvane::PluginRegistrar registrar(messengers.host(), textures);
    hub.registerWith(registrar);

    int exitCode = 0;
    QCoro::connect(channelcall::run(
                       std::move(*parsed.options), messengers.app(),
                       [](const QString& line) { printLine(stdout, line); },
                       [](const QString& line) {
                           printLine(stderr, QStringLiteral("channel-call: ") + line);
                       }),
                   &application, [&exitCode](int code) {
                       exitCode = code;
                       // The cancel of an event stream and late replies are delivered before the
                       // end.
                       QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                   });
    QApplication::exec();
    return exitCode;
}
