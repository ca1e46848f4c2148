/*
 * Turns the host's loosely typed answer into typed share items, then sorts them into files and
 * texts. Absent and null keys mostly read as "nothing", while a value of the wrong kind throws
 * SharePayloadError and so rejects the payload as a whole. Classification works on the parsed
 * items and does not throw for their content.
 */
#include "app/share/share_payload.h"

#include <QUrl>

namespace tovik {
namespace {

[[noreturn]] void refuse(const QString& what) {
    throw SharePayloadError(("share payload: " + what).toStdString());
}

// A key that must hold a string or nothing: absent and null read as none.
std::optional<QString> optionalString(const vexo::ValueMap& map, const QString& key) {
    const vexo::Value* value = map.find(key);
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    // An empty string counts as a value here, not as none.
    if (const auto* text = value->get<QString>()) {
        return *text;
    }
    refuse(QStringLiteral("\"%1\" is not a string").arg(key));
}

} // namespace

QString ShareFileItem::displayName() const {
    if (!name.isEmpty()) {
        return name;
    }
    // For example, "/tmp/in/photo.jpg" gives "photo.jpg".
    return QUrl::fromLocalFile(path).fileName();
}

ShareItem shareItemFromMap(const vexo::Value& value) {
    const vexo::ValueMap* map = vexo::toMap(value);
    if (!map) {
        refuse(QStringLiteral("an item is not a map"));
    }
    // A string text wins, even when the map has a path too. A text of any other kind is passed
    // over: {"text": 5, "path": "/a.txt"} becomes a file item.
    if (const vexo::Value* text = map->find(QStringLiteral("text"))) {
        if (const auto* string = text->get<QString>()) {
            return ShareTextItem{*string};
        }
    }
    const std::optional<QString> path = optionalString(*map, QStringLiteral("path"));
    if (!path) {
        refuse(QStringLiteral("a file item has no \"path\""));
    }
    ShareFileItem file{*path, optionalString(*map, QStringLiteral("name")).value_or(QString()),
                       optionalString(*map, QStringLiteral("mimeType"))};
    // The size is only checked, as the item has no field for it. The test is on the pointer, so a
    // size of 0 passes.
    if (const vexo::Value* size = map->find(QStringLiteral("sizeBytes"));
        size && !size->isNull() && !size->get<std::int64_t>()) {
        refuse(QStringLiteral("\"sizeBytes\" is not an integer"));
    }
    return file;
}

SharePayload SharePayload::fromMap(const vexo::Value& value) {
    SharePayload payload;
    if (value.isNull()) {
        return payload;
    }
    const vexo::ValueMap* map = vexo::toMap(value);
    if (!map) {
        refuse(QStringLiteral("the answer is not a map"));
    }
    if (const vexo::Value* items = map->find(QStringLiteral("items")); items && !items->isNull()) {
        const vexo::ValueList* list = vexo::toList(*items);
        if (!list) {
            refuse(QStringLiteral("\"items\" is not a list"));
        }
        for (const vexo::Value& item : *list) {
            // One bad item throws out of the loop, and the items read before it are dropped with
            // the payload.
            payload.items.push_back(shareItemFromMap(item));
        }
    }
    payload.conversationId = optionalString(*map, QStringLiteral("conversationId"));
    return payload;
}

ClassifiedShareItems classifyShareItems(const std::vector<ShareItem>& items) {
    ClassifiedShareItems classified;
    for (const ShareItem& item : items) {
        if (const auto* text = std::get_if<ShareTextItem>(&item)) {
            // Only a truly empty text is dropped; one made of spaces is kept.
            if (!text->text.isEmpty()) {
                classified.texts << text->text;
            }
            continue;
        }
        const auto& file = std::get<ShareFileItem>(item);
        classified.files.push_back({file, fileKindOf(file.displayName(), file.mimeType)});
    }
    return classified;
}

} // namespace tovik
