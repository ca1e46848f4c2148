#pragma once

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace orvane::test {

// A pulseaudio daemon of the test's own, never the user's: its runtime folder and home in a
// temporary folder, a unix socket there, a null sink "out" (whose monitor is "out.monitor") and
// a 440 Hz sine source "sine". PULSE_SERVER points at it while it lives; it is stopped by its
// process id. Debian's pulseaudio runs as root too, in per-user mode, with a warning.
class PrivatePulseServer {
public:
    PrivatePulseServer() : _previous(qgetenv("PULSE_SERVER")) {}
    ~PrivatePulseServer() {
        stop();
        if (_previous.isEmpty()) {
            qunsetenv("PULSE_SERVER");
        } else {
            qputenv("PULSE_SERVER", _previous);
        }
    }

    // Whether the program exists here at all.
    static bool installed() { return !QStandardPaths::findExecutable("pulseaudio").isEmpty(); }

    // Starts it and waits until its socket answers; the reason when it does not.
    std::optional<QString> start() {
        const QString socket = QDir(_folder.path()).filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH",
                                 "PULSE_STATE_PATH", "XDG_CONFIG_HOME"}) {
            environment.insert(QString::fromLatin1(name), _folder.path());
        }
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        _daemon.setProcessEnvironment(environment);
        _daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _daemon.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-level=error"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=out"),
             QStringLiteral("-L"),
             QStringLiteral("module-sine-source source_name=sine frequency=440")});
        if (!_daemon.waitForStarted(5000)) {
            return _daemon.errorString();
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            QLocalSocket probe;
            probe.connectToServer(socket);
            if (probe.waitForConnected(50)) {
                qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
                return std::nullopt;
            }
            if (_daemon.state() == QProcess::NotRunning) {
                return QStringLiteral("pulseaudio ended at start");
            }
            QThread::msleep(50);
        }
        return QStringLiteral("pulseaudio's socket did not answer");
    }

    // Kills it at once, as a crash would.
    void kill() {
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.kill();
            _daemon.waitForFinished(5000);
        }
    }

    void stop() {
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            if (!_daemon.waitForFinished(5000)) {
                kill();
            }
        }
    }

private:
    QByteArray _previous;
    QTemporaryDir _folder;
    QProcess _daemon;
};

} // namespace orvane::test
