/*
 * Converts text formatting between wire records and the application's spans, and helps with the
 * text around it: trimming, web links and search. Spans are half-open ranges counted in QString's
 * UTF-16 units, while the wire stores an offset and a length. Incoming entities are filtered, so a
 * bad range, an unsupported decoration or a link that is not a web address costs only that entity
 * and not the text. The outgoing direction converts each span it is given without such checks.
 */
#include "app/models/text_entities.h"

#include "app/models/text_spaces.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tovik {
namespace {

std::optional<TextSpanDecorationType> decorationOf(proto::TextEntityDecoration wire) {
    switch (wire) {
    case proto::TextEntityDecoration::bold:
        return TextSpanDecorationType::bold;
    case proto::TextEntityDecoration::italic:
        return TextSpanDecorationType::italic;
    case proto::TextEntityDecoration::strikethrough:
        return TextSpanDecorationType::strikethrough;
    case proto::TextEntityDecoration::underline:
        return TextSpanDecorationType::underline;
    case proto::TextEntityDecoration::monospace:
        return TextSpanDecorationType::monospace;
    case proto::TextEntityDecoration::botCommand:
        return TextSpanDecorationType::botCommand;
    default:
        return std::nullopt; // none, url, email, phoneNumber and values this build does not know
    }
}

// The switch has no default, so a compiler can warn when a new decoration type is not handled. The
// final return covers values outside the enumeration.
proto::TextEntityDecoration wireOf(TextSpanDecorationType type) {
    switch (type) {
    case TextSpanDecorationType::bold:
        return proto::TextEntityDecoration::bold;
    case TextSpanDecorationType::italic:
        return proto::TextEntityDecoration::italic;
    case TextSpanDecorationType::strikethrough:
        return proto::TextEntityDecoration::strikethrough;
    case TextSpanDecorationType::underline:
        return proto::TextEntityDecoration::underline;
    case TextSpanDecorationType::monospace:
        return proto::TextEntityDecoration::monospace;
    case TextSpanDecorationType::botCommand:
        return proto::TextEntityDecoration::botCommand;
    }
    return proto::TextEntityDecoration::none;
}

// The application's form of one wire entity, or nothing when it is not kept.
std::optional<TextSpanEntity::KindVariant> kindOf(const proto::TextEntityEntity& entity) {
    if (const auto* decoration = std::get_if<proto::TextEntityEntityDecoration>(&entity)) {
        if (const auto type = decorationOf(decoration->decoration)) {
            return TextSpanDecoration{*type};
        }
        return std::nullopt;
    }
    if (const auto* link = std::get_if<proto::TextEntityEntityHyperlink>(&entity)) {
        const QString& url = link->hyperlink.url();
        // A link with another scheme loses its entity and is then shown as ordinary text.
        if (TextEntities::isWebUrl(url)) {
            return TextSpanLink{url};
        }
        return std::nullopt;
    }
    if (const auto* mention = std::get_if<proto::TextEntityEntityMention>(&entity)) {
        return TextSpanMention{mention->mention.uid()};
    }
    return std::nullopt;
}

proto::TextEntityEntity wireEntityOf(const TextSpanEntity::KindVariant& kind) {
    if (const auto* link = std::get_if<TextSpanLink>(&kind)) {
        proto::TextEntityHyperlink hyperlink;
        hyperlink.setUrl(link->url);
        return proto::TextEntityEntityHyperlink{hyperlink};
    }
    if (const auto* mention = std::get_if<TextSpanMention>(&kind)) {
        proto::TextEntityMention record;
        record.setUid(static_cast<std::int32_t>(mention->uid));
        return proto::TextEntityEntityMention{record};
    }
    // The other kinds have returned by now. A kind added to the variant needs its own branch
    // above, or this `std::get` throws.
    return proto::TextEntityEntityDecoration{wireOf(std::get<TextSpanDecoration>(kind).type)};
}

// The class allows dots, so a host before a port looks like a scheme too: "example.com:" matches
// just as "mailto:" does. `portAfterHost` tells the two apart.
const QRegularExpression& schemeLikePrefix() {
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9+.\\-]*:"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Applied to what follows the colon: digits must run to the end or to a slash, question mark or
// hash, so "8080/a" matches and "80a" does not.
const QRegularExpression& portAfterHost() {
    static const QRegularExpression pattern(QStringLiteral("^\\d+([/?#]|$)"));
    return pattern;
}

} // namespace

TextSpanEntity TextSpanEntity::link(std::int64_t start, std::int64_t end, QString url) {
    return {start, end, TextSpanLink{std::move(url)}};
}

TextSpanEntity TextSpanEntity::mention(std::int64_t start, std::int64_t end, std::int64_t uid) {
    return {start, end, TextSpanMention{uid}};
}

TextSpanEntity TextSpanEntity::decoration(std::int64_t start, std::int64_t end,
                                          TextSpanDecorationType type) {
    return {start, end, TextSpanDecoration{type}};
}

TextSpanEntity TextSpanEntity::over(std::int64_t newStart, std::int64_t newEnd) const {
    return {newStart, newEnd, kind};
}

TextSpanEntities TextEntities::fromWire(const proto::Text& text) {
    TextSpanEntities out;
    const std::int64_t length = text.text().size();
    for (const proto::TextEntity& wire : text.entities()) {
        // The limit counts entities that were kept; skipped ones do not use it up.
        if (out.size() >= kMaxEntities) {
            break;
        }
        const std::int64_t offset = wire.offset();
        const std::int64_t span = wire.length();
        // A range that runs past the end is dropped whole, not shortened: in a text of 10, offset
        // 8 with length 3 reaches 11 and is skipped.
        if (offset < 0 || span <= 0 || offset + span > length) {
            continue;
        }
        if (auto kind = kindOf(wire.entity())) {
            out.push_back({offset, offset + span, std::move(*kind)});
        }
    }
    return out;
}

std::vector<proto::TextEntity> TextEntities::toWire(const TextSpanEntities& entities) {
    std::vector<proto::TextEntity> out;
    out.reserve(entities.size());
    for (const TextSpanEntity& entity : entities) {
        proto::TextEntity wire;
        wire.setOffset(static_cast<std::int32_t>(entity.start));
        wire.setLength(static_cast<std::int32_t>(entity.end - entity.start));
        wire.setEntity(wireEntityOf(entity.kind));
        out.push_back(std::move(wire));
    }
    return out;
}

// Moves each span left by the removed leading spaces and cuts it to the new text. In "  hi  " the
// shift is 2, so a span 0 to 4 becomes 0 to 2, while 4 to 6 lies in the trailing spaces, shrinks
// to 2 to 2 and is dropped.
EntityText TextEntities::trim(const QString& text, const TextSpanEntities& entities) {
    const qsizetype shift = leadingSpaces(text);
    EntityText out{trimSpaces(text).toString(), {}};
    const std::int64_t length = out.text.size();
    for (const TextSpanEntity& entity : entities) {
        const std::int64_t start = std::clamp<std::int64_t>(entity.start - shift, 0, length);
        const std::int64_t end = std::clamp<std::int64_t>(entity.end - shift, 0, length);
        if (start < end) {
            out.entities.push_back(entity.over(start, end));
        }
    }
    return out;
}

bool TextEntities::isWebUrl(const QString& text) {
    return text.size() <= kMaxUrlLength &&
           (text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
            text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive));
}

std::optional<QString> TextEntities::urlOf(const QString& text) {
    QString url = trimSpaces(text).toString();
    const auto scheme = schemeLikePrefix().match(url);
    // "example.com" has no scheme and "example.com:8080" has only a port, so both get https.
    // "mailto:someone" keeps its own scheme and fails the web check below. The order of the tests
    // matters: without a match `capturedEnd()` is -1, which `sliced` does not accept.
    if (!scheme.hasMatch() ||
        portAfterHost().match(QStringView(url).sliced(scheme.capturedEnd())).hasMatch()) {
        url.prepend(QLatin1String("https://"));
    }
    // Runs after the prefix was added, so those 8 characters count toward the length limit.
    if (!isWebUrl(url)) {
        return std::nullopt;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.host().contains(u'.')) {
        return std::nullopt;
    }
    return url;
}

std::vector<TextRange> searchMatches(const QString& text, const QString& query) {
    std::vector<TextRange> ranges;
    // An empty needle would match at every position without moving `from` forward, and the loop
    // would not end.
    if (query.isEmpty()) {
        return ranges;
    }
    const QString haystack = text.toLower();
    const QString needle = query.toLower();
    qsizetype from = 0;
    while (true) {
        const qsizetype found = haystack.indexOf(needle, from);
        if (found < 0) {
            break;
        }
        ranges.push_back({found, found + needle.size()});
        // Continuing after the match keeps the ranges from overlapping: "aa" in "aaa" is found
        // once, at 0 to 2.
        from = found + needle.size();
    }
    return ranges;
}

} // namespace tovik
