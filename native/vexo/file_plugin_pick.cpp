/*
 * Lets the user choose one file and describes it to the caller. The requested MIME types become
 * glob patterns for the dialog, and the chosen path becomes a map of name, type, size and
 * bookmark. Both conversions are static and keep no state, so the dialog's callback needs only the
 * result object and not the plugin.
 */
#include "native/vexo/file_bookmark.h"
#include "native/vexo/file_plugin.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace orvane {
namespace {

QStringList pickPatternsOfTopLevelType(const QString& topLevel) {
    QStringList patterns;
    // The slash keeps the match to whole top-level names. Types are chosen by name alone, so one
    // that merely derives from a text type but is named "application/..." adds no patterns.
    const QString prefix = topLevel + QLatin1Char('/');
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(prefix)) {
            patterns << type.globPatterns();
        }
    }
    return patterns;
}

} // namespace

QStringList FilePlugin::pickNameFilters(const QStringList& mimeTypes) {
    static const QStringList kPickTopLevelTypes{QStringLiteral("image"), QStringLiteral("video"),
                                                QStringLiteral("audio"), QStringLiteral("text")};
    const QMimeDatabase database;
    QStringList patterns;
    for (const QString& entry : mimeTypes) {
        if (entry == QLatin1String("*/*")) {
            return {};
        }
        if (entry.endsWith(QLatin1String("/*"))) {
            const QString topLevel = entry.chopped(2);
            if (!kPickTopLevelTypes.contains(topLevel)) {
                // Any data at all: the filter would let every file through.
                return {};
            }
            patterns << pickPatternsOfTopLevelType(topLevel);
            continue;
        }
        const QMimeType type = database.mimeTypeForName(entry);
        if (type.isValid()) {
            patterns << type.globPatterns();
        }
    }
    patterns.removeDuplicates();
    if (patterns.isEmpty()) {
        return {};
    }
    // All patterns form a single filter, such as "*.png *.jpg", so the dialog shows every
    // requested type at once instead of offering them one by one.
    return {patterns.join(QLatin1Char(' '))};
}

vexo::ValueMap FilePlugin::pickedEntry(const QString& path) {
    const QFileInfo info(path);
    vexo::Value mimeType;
    // The type is judged from the name alone, without reading the file. With no suffix, or when
    // the database only has its default type to offer, the value is left unset rather than
    // reporting a guess.
    if (!info.suffix().isEmpty()) {
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) {
            mimeType = type.name();
        }
    }
    vexo::Value size;
    if (info.exists()) {
        size = static_cast<std::int64_t>(info.size());
    }
    vexo::ValueMap entry{{QStringLiteral("path"), path},
                         {QStringLiteral("name"), info.fileName()},
                         {QStringLiteral("mimeType"), mimeType},
                         {QStringLiteral("size"), size}};
    entry.insertIfPresent(QStringLiteral("bookmark"), FileBookmark::make(path));
    return entry;
}

void FilePlugin::pick(const vexo::MethodCall& call, vexo::MethodResult result) {
    QStringList mimeTypes;
    const vexo::ValueMap* map = vexo::toMap(call.arguments);
    const vexo::Value* given = map ? map->find(QStringLiteral("mimeTypes")) : nullptr;
    if (const vexo::ValueList* list = given ? vexo::toList(*given) : nullptr) {
        for (const vexo::Value& item : *list) {
            const auto text = vexo::toString(item);
            if (!text) {
                // Not a list of strings: no filter at all.
                mimeTypes.clear();
                break;
            }
            mimeTypes << *text;
        }
    }
    // Shared because the callback is stored in a copyable std::function. A cancelled dialog
    // answers success without a value.
    auto answer = std::make_shared<vexo::MethodResult>(std::move(result));
    _dialogs->pickOne(_window(), pickNameFilters(mimeTypes),
                      [answer](std::optional<QString> chosen) {
                          if (chosen) {
                              answer->success(pickedEntry(*chosen));
                          } else {
                              answer->success();
                          }
                      });
}

} // namespace orvane
