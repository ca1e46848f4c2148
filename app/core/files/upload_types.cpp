/*
 * Turns an upload phase into its fixed, qualified text; a value outside the four enumerators falls
 * past the switch and gives a null string.
 */
#include "app/core/files/upload_types.h"

namespace tovik {

QString toString(UploadPhase phase) {
    switch (phase) {
    case UploadPhase::preparing:
        return QStringLiteral("UploadPhase.preparing");
    case UploadPhase::needsUploadFiles:
        return QStringLiteral("UploadPhase.needsUploadFiles");
    case UploadPhase::needsChunks:
        return QStringLiteral("UploadPhase.needsChunks");
    case UploadPhase::done:
        return QStringLiteral("UploadPhase.done");
    }
    return {};
}

} // namespace tovik
