/*
 * Builds folder paths below the user's standard data and cache locations, and creates or tightens
 * a private folder on disk. The host functions return an empty string when the platform names no
 * base location, so callers must check for that. The folder check returns a reason on failure and
 * nothing on success, so a filled optional means refusal.
 */
#include "native/vexo/data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

QString folderErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Creates `path` (mode 0700) when missing; anything but a folder of this user there (a link, a
// file, another user's folder) is refused, so nobody can redirect what is written inside.
std::optional<QString> ensurePrivateFolder(const QString& path) {
    // The result is not looked at: if the parents are still missing, mkdir fails and gives the
    // reason. Parents made here get the default mode.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot create %1: %2").arg(path, folderErrnoText());
    }
    struct stat status {};
    // lstat does not follow links, so a link to a folder fails the folder test below.
    if (::lstat(native.constData(), &status) != 0) {
        return QStringLiteral("cannot read %1: %2").arg(path, folderErrnoText());
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return QStringLiteral("%1 is not a private folder").arg(path);
    }
    // The mask includes the set-id and sticky bits, so 0755 and 02700 are both brought back to
    // 0700.
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return QStringLiteral("cannot make %1 private: %2").arg(path, folderErrnoText());
    }
    return std::nullopt;
}

QString hostDataRoot() {
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return parent.isEmpty() ? QString() : QDir(parent).filePath(QStringLiteral("Tovik"));
}

QString hostDropsFolder() {
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return parent.isEmpty() ? QString()
                            : QDir(parent).filePath(QStringLiteral("Tovik/tmp/vexo_drops"));
}

QString hostCameraFolder() {
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return parent.isEmpty() ? QString()
                            : QDir(parent).filePath(QStringLiteral("Tovik/tmp/vexo_camera"));
}

QString crashReportsFolder(const QString& dataRoot) {
    return QDir(dataRoot).filePath(QStringLiteral("crash_reports"));
}

} // namespace orvane
