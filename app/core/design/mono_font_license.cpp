/*
 * Registers a licence source whose callback opens the packaged font licence anew on each call, and
 * yields no entry when the file cannot be opened.
 */
#include "app/core/design/mono_font_license.h"

#include <QFile>

namespace tovik {

void registerMonoFontLicense(vexo::LicenseRegistry& registry, QString path) {
    registry.addSource(
        QStringLiteral("JetBrainsMono"), [path]() -> std::vector<vexo::LicenseEntry> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return {};
            }
            return {{{QStringLiteral("JetBrainsMono")}, QString::fromUtf8(file.readAll())}};
        });
}

} // namespace tovik
