/*
 * Converts chat folders and their include and exclude rules to and from JSON text, and makes new
 * folders with random keys. Reading runs from ChatFolder::decode through FolderRule::fromJson and
 * refuses the whole folder when a required member is missing or of the wrong type; kinds and
 * members it does not recognise are set aside in the unknown fields. Writing runs from encode
 * through toJson, puts the known members first and then appends what was set aside. The folder's
 * key is not part of the text, so decode takes it from the caller.
 */
#include "app/core/folders/chat_folder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <openssl/rand.h>
#include <stdexcept>

namespace tovik {
namespace {

using Json = nlohmann::ordered_json;

// Both directions use this list: a kind missing here would neither be recognised by chatTypeNamed
// nor written by toJson. Its order is the order of the written names.
constexpr std::array kChatTypes{ChatType::private_, ChatType::groups, ChatType::read};

std::string utf8(const QString& text) {
    return text.toStdString();
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Compares whole names, case included, so "Read" and entries that are no string give nothing, and
// fromJson then files them under unknownTypes.
std::optional<ChatType> chatTypeNamed(const Json& entry) {
    if (!entry.is_string()) {
        return std::nullopt;
    }
    for (const ChatType type : kChatTypes) {
        if (entry.get_ref<const std::string&>() == utf8(chatTypeName(type))) {
            return type;
        }
    }
    return std::nullopt;
}

// A list of strings, or nothing when `value` is no array of strings only.
std::optional<QStringList> stringList(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    QStringList list;
    for (const auto& entry : value) {
        if (!entry.is_string()) {
            return std::nullopt;
        }
        list << fromUtf8(entry.get_ref<const std::string&>());
    }
    return list;
}

Json stringArray(const QStringList& list) {
    Json array = Json::array();
    for (const QString& text : list) {
        array.push_back(utf8(text));
    }
    return array;
}

// `object` without the members named in `known`, in its order.
Json withoutMembers(const Json& object, std::initializer_list<const char*> known) {
    Json rest = Json::object();
    for (const auto& [name, value] : object.items()) {
        const bool isKnown =
            std::any_of(known.begin(), known.end(), [&](const char* k) { return name == k; });
        if (!isKnown) {
            rest[name] = value;
        }
    }
    return rest;
}

// Assigning replaces a member of the same name. The extras that fromJson and decode collect leave
// out the known names, so for those this only adds.
void appendMembers(Json& object, const Json& extra) {
    if (!extra.is_object()) {
        return;
    }
    for (const auto& [name, value] : extra.items()) {
        object[name] = value;
    }
}

// A JSON integer that fits 64 bits.
std::optional<std::int64_t> int64Of(const Json& value) {
    // The unsigned case comes first because is_number_integer also holds for unsigned values, and
    // reading a large one as signed would wrap: 9223372036854775808, one above the maximum, is
    // refused here instead. A number such as 1.0 is a float and falls through to nothing.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

} // namespace

QString chatTypeName(ChatType type) {
    switch (type) {
    case ChatType::private_:
        return QStringLiteral("private");
    case ChatType::groups:
        return QStringLiteral("groups");
    case ChatType::read:
        return QStringLiteral("read");
    }
    return {};
}

// ---- rules

bool FolderRule::hasType(ChatType type) const {
    return std::find(types.begin(), types.end(), type) != types.end();
}

void FolderRule::addType(ChatType type) {
    if (!hasType(type)) {
        types.push_back(type);
    }
}

Json FolderRule::toJson() const {
    Json names = Json::array();
    // Walks the fixed list instead of `types`, so the output does not depend on insertion order:
    // read added before groups is still written as "groups", "read".
    for (const ChatType type : kChatTypes) {
        if (hasType(type)) {
            names.push_back(utf8(chatTypeName(type)));
        }
    }
    if (unknownTypes.is_array()) {
        for (const auto& entry : unknownTypes) {
            names.push_back(entry);
        }
    }
    Json rule = Json::object();
    rule["types"] = std::move(names);
    rule["dialogIds"] = stringArray(dialogIds);
    appendMembers(rule, unknownKeys);
    return rule;
}

std::optional<FolderRule> FolderRule::fromJson(const Json& value) {
    // Presence is tested first because at() on a missing member throws.
    if (!value.is_object() || !value.contains("types") || !value.contains("dialogIds")) {
        return std::nullopt;
    }
    const Json& types = value.at("types");
    auto dialogIds = stringList(value.at("dialogIds"));
    if (!types.is_array() || !dialogIds) {
        return std::nullopt;
    }
    FolderRule rule;
    for (const auto& entry : types) {
        if (const auto type = chatTypeNamed(entry)) {
            // addType drops repeats, so a stored list naming "read" twice yields one entry.
            rule.addType(*type);
        } else {
            rule.unknownTypes.push_back(entry);
        }
    }
    rule.dialogIds = std::move(*dialogIds);
    rule.unknownKeys = withoutMembers(value, {"types", "dialogIds"});
    return rule;
}

// ---- folders

ChatFolder ChatFolder::create(std::int64_t created, FolderRule exclude, FolderRule include,
                              QString name) {
    ChatFolder folder;
    folder.key = newFolderId();
    folder.name = std::move(name);
    folder.include = std::move(include);
    folder.exclude = std::move(exclude);
    folder.created = created;
    return folder;
}

// The copy of *this carries the key, created time and unknown members over. The pinned list is
// replaced even when the new one is empty; the optional arguments count only when they hold a
// value.
ChatFolder ChatFolder::copyWith(QStringList newPinned, std::optional<QString> newName,
                                std::optional<FolderRule> newInclude,
                                std::optional<FolderRule> newExclude) const {
    ChatFolder folder = *this;
    folder.pinned = std::move(newPinned);
    if (newName) {
        folder.name = std::move(*newName);
    }
    if (newInclude) {
        folder.include = std::move(*newInclude);
    }
    if (newExclude) {
        folder.exclude = std::move(*newExclude);
    }
    return folder;
}

QString ChatFolder::encode() const {
    Json object = Json::object();
    object["name"] = utf8(name);
    object["include"] = include.toJson();
    object["exclude"] = exclude.toJson();
    object["pinned"] = stringArray(pinned);
    object["created"] = created;
    appendMembers(object, unknownKeys);
    return fromUtf8(object.dump());
}

std::optional<ChatFolder> ChatFolder::decode(const QString& key, const QString& text) {
    // With exceptions off, malformed text gives a discarded value, which the next check turns into
    // nothing.
    const Json value = Json::parse(utf8(text), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    for (const char* member : {"name", "include", "exclude", "pinned", "created"}) {
        if (!value.contains(member)) {
            return std::nullopt;
        }
    }
    const Json& name = value.at("name");
    auto pinned = stringList(value.at("pinned"));
    const auto created = int64Of(value.at("created"));
    if (!name.is_string() || !pinned || !created) {
        return std::nullopt;
    }
    auto include = FolderRule::fromJson(value.at("include"));
    auto exclude = FolderRule::fromJson(value.at("exclude"));
    if (!include || !exclude) {
        return std::nullopt;
    }
    ChatFolder folder;
    folder.key = key;
    folder.name = fromUtf8(name.get_ref<const std::string&>());
    folder.include = std::move(*include);
    folder.exclude = std::move(*exclude);
    folder.pinned = std::move(*pinned);
    folder.created = *created;
    folder.unknownKeys = withoutMembers(value, {"name", "include", "exclude", "pinned", "created"});
    return folder;
}

QString newFolderId() {
    std::array<unsigned char, 16> bytes{};
    // Going on after a failure could turn the zero-filled array into the same id again and again,
    // so this throws, and ChatFolder::create with it.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("newFolderId: the secure random source failed");
    }
    // Byte 6 gets the version digit 4 in its high half: 0xAB becomes 0x4B. Byte 8 gets the variant
    // in its top two bits: 0xFF becomes 0xBF, so its first digit is 8, 9, a or b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    QString id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 split the 32 digits into groups of 8, 4, 4, 4 and 12,
        // 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += QLatin1Char('-');
        }
        id += QLatin1Char(kDigits[bytes[i] >> 4]);
        id += QLatin1Char(kDigits[bytes[i] & 0x0F]);
    }
    return id;
}

} // namespace tovik
