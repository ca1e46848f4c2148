/*
 * Sets the application font from the design's text settings, reports missing font families, and
 * reads the packaged monospace licence. Installing needs a running QGuiApplication.
 */
#include "app/core/design/design_fonts.h"

#include "app/core/design/design_text.h"
#include "vexo/src/core/log.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tovik {

QStringList installDesignFonts() {
    const FontSet& fonts = designText().fonts();
    QStringList wanted{fonts.textFamily, fonts.displayFamily, fonts.cjkFamily, fonts.monoFamily};
    wanted += fonts.emojiFamilies;
    wanted.removeDuplicates();

    const QStringList installed = QFontDatabase::families();
    QStringList missing;
    for (const QString& family : wanted) {
        // Family names are compared without regard to case, so a different spelling is not
        // reported as missing.
        if (!installed.contains(family, Qt::CaseInsensitive)) {
            missing << family;
        }
    }
    if (!missing.isEmpty()) {
        vexo::Log::tag(QStringLiteral("fonts"))
            .w("font families missing", {{"families", missing.join(QStringLiteral(", "))}});
    }
    // Runs even when families are missing, since text can still fall back to others.
    QGuiApplication::setFont(designText().body.font());
    return missing;
}

QString monoFontLicenseText() {
    QFile file(QStringLiteral(":/assets/fonts/JetBrainsMono-OFL.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace tovik
