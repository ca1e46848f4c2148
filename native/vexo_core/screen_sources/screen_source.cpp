/*
 * Gives the wire text of a source kind and tidies the texts of a listed source, leaving its id and
 * size as they came.
 */
#include "native/vexo_core/screen_sources/screen_source.h"

namespace orvane::screens {

QString screenSourceKindText(ScreenSourceKind kind) {
    return kind == ScreenSourceKind::Display ? QStringLiteral("display") : QStringLiteral("window");
}

namespace ScreenSourceNormalizer {

ScreenSource normalize(ScreenSourceKind kind, QString id, const QString& title,
                       const std::optional<QString>& applicationName, std::int64_t width,
                       std::int64_t height) {
    std::optional<QString> application;
    // A missing name and a blank one both end as none, so the two compare equal; " Files " becomes
    // "Files".
    if (applicationName) {
        QString trimmed = applicationName->trimmed();
        if (!trimmed.isEmpty()) {
            application = std::move(trimmed);
        }
    }
    return {kind, std::move(id), title.trimmed(), std::move(application), width, height};
}

} // namespace ScreenSourceNormalizer

} // namespace orvane::screens
