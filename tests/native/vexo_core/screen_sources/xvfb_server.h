#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace orvane::screens::test {

// A private X server for one test: Xvfb on a display number it picks itself (-displayfd), never
// the user's. `display()` is empty when Xvfb is not installed or did not start.
class XvfbServer {
public:
    explicit XvfbServer(const QString& screen = QStringLiteral("1920x1080x24")) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        int fds[2];
        if (program.isEmpty() || ::pipe(fds) != 0) {
            return;
        }
        _process.setProgram(program);
        _process.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]),
                               QStringLiteral("-screen"), QStringLiteral("0"), screen,
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that crashes takes its server with it.
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        _process.start();
        ::close(fds[1]);
        if (_process.waitForStarted(5000)) {
            // Xvfb writes the display number, then a line break, once it accepts clients.
            QByteArray number;
            pollfd wait{fds[0], POLLIN, 0};
            char c = 0;
            while (::poll(&wait, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
                number += c;
            }
            if (!number.isEmpty()) {
                _display = ":" + number;
            }
        }
        ::close(fds[0]);
    }

    ~XvfbServer() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000)) {
                _process.kill();
                _process.waitForFinished(5000);
            }
        }
    }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const QByteArray& display() const { return _display; }

private:
    QProcess _process;
    QByteArray _display;
};

} // namespace orvane::screens::test
