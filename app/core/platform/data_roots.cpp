#include "app/core/platform/data_roots.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace tovik {
namespace {

QString ensureRoot(QStandardPaths::StandardLocation base) {
    const QString parent = QStandardPaths::writableLocation(base);
    if (parent.isEmpty()) {
        throw std::runtime_error("the platform names no folder for application data");
    }
    const QString root = QDir(parent).filePath(QStringLiteral("Tovik"));
    if (!QDir().mkpath(root)) {
        throw std::runtime_error("cannot create the application's folder");
    }
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return root;
}

} // namespace

// Looked up on every call: the environment does not change while the program runs, and tests
// give each case its own root.
QString appDataRoot() {
    return ensureRoot(QStandardPaths::GenericDataLocation);
}

QString appCacheRoot() {
    return ensureRoot(QStandardPaths::GenericCacheLocation);
}

} // namespace tovik
