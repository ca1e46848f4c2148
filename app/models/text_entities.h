#pragma once

#include "shared/proto/messages/message_content.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tovik {

// Offsets into message text count UTF-16 code units; ranges are [start, end).

enum class TextSpanDecorationType { bold, italic, strikethrough, underline, monospace, botCommand };

struct TextSpanLink {
    QString url;
    friend bool operator==(const TextSpanLink&, const TextSpanLink&) = default;
};

struct TextSpanMention {
    std::int64_t uid = 0;
    friend bool operator==(const TextSpanMention&, const TextSpanMention&) = default;
};

struct TextSpanDecoration {
    TextSpanDecorationType type = TextSpanDecorationType::bold;
    friend bool operator==(const TextSpanDecoration&, const TextSpanDecoration&) = default;
};

// A range of message text marked as a link, a mention of a user or a decoration.
struct TextSpanEntity {
    std::int64_t start = 0;
    std::int64_t end = 0;
    using KindVariant = std::variant<TextSpanLink, TextSpanMention, TextSpanDecoration>;
    KindVariant kind;

    static TextSpanEntity link(std::int64_t start, std::int64_t end, QString url);
    static TextSpanEntity mention(std::int64_t start, std::int64_t end, std::int64_t uid);
    static TextSpanEntity decoration(std::int64_t start, std::int64_t end,
                                     TextSpanDecorationType type);

    // The same kind of entity over another range.
    TextSpanEntity over(std::int64_t newStart, std::int64_t newEnd) const;

    friend bool operator==(const TextSpanEntity&, const TextSpanEntity&) = default;
};

using TextSpanEntities = std::vector<TextSpanEntity>;

struct EntityText {
    QString text;
    TextSpanEntities entities;
};

// Conversions between the application's entities and the wire's, and the text clean-ups that
// the composer and the send paths share.
class TextEntities {
public:
    static constexpr int kMaxEntities = 100;
    static constexpr int kMaxUrlLength = 2048;

    // The well-formed entities of a wire text, at most 100: ranges inside the text, the known
    // decorations, http(s) links of at most 2048 characters, mentions.
    static TextSpanEntities fromWire(const proto::Text& text);
    static std::vector<proto::TextEntity> toWire(const TextSpanEntities& entities);
    // The text without leading and trailing white space, its entities moved and clipped along.
    static EntityText trim(const QString& text, const TextSpanEntities& entities);
    // The web address a typed text stands for ("example.com" -> "https://example.com"), or
    // nothing when it is not one.
    static std::optional<QString> urlOf(const QString& text);
    static bool isWebUrl(const QString& text);
};

struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Where `query` occurs in `text`, ignoring case, without overlaps, left to right.
std::vector<TextRange> searchMatches(const QString& text, const QString& query);

} // namespace tovik
