#include "native/vexo/data_root.h"

#include <QDir>
#include <QStandardPaths>

namespace orvane {

QString hostDataRoot() {
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return parent.isEmpty() ? QString() : QDir(parent).filePath(QStringLiteral("Tovik"));
}

QString hostDropsFolder() {
    const QString parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return parent.isEmpty() ? QString()
                            : QDir(parent).filePath(QStringLiteral("Tovik/tmp/vexo_drops"));
}

QString crashReportsFolder(const QString& dataRoot) {
    return QDir(dataRoot).filePath(QStringLiteral("crash_reports"));
}

} // namespace orvane
