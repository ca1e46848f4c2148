#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tovik {

// The kinds of chat a folder rule can name, in the order rules write them.
enum class ChatType {
    // One-to-one chats ("private" is a keyword here).
    private_,
    groups,
    // Chats without unread messages.
    read,
};

// The name a rule's stored "types" list uses for `type`.
QString chatTypeName(ChatType type);

// Which dialogs one side of a folder (include or exclude) names: by kind and by id. Entries and
// members of the stored form that this client does not know are kept and written back, so a
// newer client's folder survives an edit made here.
struct FolderRule {
    // A set that keeps insertion order.
    std::vector<ChatType> types;
    QStringList dialogIds;
    // Entries of the stored "types" list that are no known name, as read.
    nlohmann::ordered_json unknownTypes = nlohmann::ordered_json::array();
    // Members of the stored rule other than "types" and "dialogIds", as read.
    nlohmann::ordered_json unknownKeys = nlohmann::ordered_json::object();

    bool hasType(ChatType type) const;
    void addType(ChatType type);

    FolderRule copy() const { return *this; }
    nlohmann::ordered_json toJson() const;
    // Nothing unless `value` is an object with a "types" array and a "dialogIds" array of
    // strings.
    static std::optional<FolderRule> fromJson(const nlohmann::ordered_json& value);
};

// A user-defined view of the chat list, kept as a preference of category "folder" whose key is
// the folder's key and whose value is the folder's JSON text.
struct ChatFolder {
    QString key;
    QString name;
    FolderRule include;
    FolderRule exclude;
    // Dialog ids pinned to the top of the folder, first is top.
    QStringList pinned;
    // When the folder was made, milliseconds since the epoch.
    std::int64_t created = 0;
    // Members of the stored folder other than the five known ones, as read.
    nlohmann::ordered_json unknownKeys = nlohmann::ordered_json::object();

    // A new folder with a fresh key and nothing pinned.
    static ChatFolder create(std::int64_t created, FolderRule exclude, FolderRule include,
                             QString name);
    // The same folder (key, created time, unknown members) with another pinned list and,
    // where given, another name and rules.
    ChatFolder copyWith(QStringList pinned, std::optional<QString> name = std::nullopt,
                        std::optional<FolderRule> include = std::nullopt,
                        std::optional<FolderRule> exclude = std::nullopt) const;

    // Compact JSON: "name", "include", "exclude", "pinned", "created", then the unknown members.
    QString encode() const;
    // Nothing when `text` is no JSON or not a well-formed folder.
    static std::optional<ChatFolder> decode(const QString& key, const QString& text);
};

// A random version-4 UUID in its lowercase text form, from the secure random source.
QString newFolderId();

} // namespace tovik
