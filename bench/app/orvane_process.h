#pragma once

// What the benchmarks that launch the real Orvane program share: a home of its own in a
// temporary folder (so a launch reads and writes nothing of the user's), the resident memory of
// a process, and reading its log for a line.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

namespace tovik::bench {

// The resident set of a running process in MiB, one line of /proc/PID/status ("VmRSS",
// "RssAnon", "RssFile"); -1 when unknown.
inline double statusMiB(qint64 pid, const QString& field = QStringLiteral("VmRSS")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QRegularExpression line(field + QStringLiteral(":\\s+(\\d+)\\s+kB"));
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

// A home folder with the program's data, cache, configuration and runtime folders under it.
class OrvaneHome {
public:
    OrvaneHome() {
        for (const QString& folder : {data(), cache(), config(), runtime()}) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QDir().mkpath(dataRoot());
    }

    QString path() const { return _home.path(); }
    QString data() const { return _home.filePath(QStringLiteral("data")); }
    QString cache() const { return _home.filePath(QStringLiteral("cache")); }
    QString config() const { return _home.filePath(QStringLiteral("config")); }
    QString runtime() const { return _home.filePath(QStringLiteral("runtime")); }
    // Where the program keeps its databases under this home.
    QString dataRoot() const { return data() + QStringLiteral("/Tovik"); }

    // The system environment with this home in place of the user's, on the offscreen platform
    // unless another one was asked for.
    QProcessEnvironment environment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")));
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        return environment;
    }

private:
    QTemporaryDir _home;
};

// Reads `process`'s output (merged channels) into `output` until `line` matches it, the
// process ends or `limitMs` passed.
inline std::optional<QRegularExpressionMatch>
waitForLine(QProcess& process, const QRegularExpression& line, QByteArray& output, int limitMs) {
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < limitMs) {
        const bool running = process.state() == QProcess::Running;
        process.waitForReadyRead(100);
        output += process.readAll();
        const auto match = line.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            return match;
        }
        if (!running) {
            break;
        }
    }
    return std::nullopt;
}

inline void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(10'000);
    }
}

} // namespace tovik::bench
