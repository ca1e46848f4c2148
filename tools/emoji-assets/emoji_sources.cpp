/*
 * Turns Unicode's emoji list and CLDR annotation XML into the two texts the emoji panel loads: the
 * catalogue and the keyword index. readEmojiTest comes first, because both writers walk the groups
 * it returns, and its spelling of a glyph becomes both the catalogue line and the index key.
 * readAnnotations adds to a hash the caller owns, so several files of one language can be merged
 * before keywordJson looks glyphs up in it. No function keeps state between calls.
 */
#include "tools/emoji-assets/emoji_sources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace tovik::emojigen {

namespace {

// Both ends belong to the range of five modifiers.
constexpr char32_t kFirstSkinTone = 0x1F3FB;
constexpr char32_t kLastSkinTone = 0x1F3FF;
constexpr QChar kPresentationSelector{0xFE0F};
const QString kCatalogueSeparatorLine = QString(41, QLatin1Char('='));

// One modifier anywhere is enough, so a joined sequence of several people is dropped even if only
// one of them has a tone.
bool hasSkinTone(const QList<char32_t>& codePoints) {
    for (char32_t c : codePoints) {
        if (c >= kFirstSkinTone && c <= kLastSkinTone) {
            return true;
        }
    }
    return false;
}

// "1F468 200D 1F469 ; fully-qualified # ..." -> the code points, when the status is
// fully-qualified.
std::optional<QList<char32_t>> fullyQualifiedCodePoints(QStringView line) {
    const qsizetype semicolon = line.indexOf(u';');
    if (semicolon < 0) {
        return std::nullopt;
    }
    // The search starts at the semicolon, and a line without a trailing comment gives -1, which
    // makes mid() take the rest of the line.
    const qsizetype hash = line.indexOf(u'#', semicolon);
    const QStringView status = line.mid(semicolon + 1, hash < 0 ? -1 : hash - semicolon - 1);
    if (status.trimmed() != u"fully-qualified") {
        return std::nullopt;
    }
    QList<char32_t> codePoints;
    for (QStringView hex : line.left(semicolon).split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = hex.toUInt(&ok, 16);
        // One bad field rejects the whole line, since a shortened sequence would be a different
        // emoji. 0x10FFFF is the last Unicode code point.
        if (!ok || value == 0 || value > 0x10FFFF) {
            return std::nullopt;
        }
        codePoints.append(char32_t(value));
    }
    if (codePoints.isEmpty()) {
        return std::nullopt;
    }
    return codePoints;
}

QString withoutPresentationSelectors(QString glyph) {
    return glyph.remove(kPresentationSelector);
}

// The phrases of `glyph` in one language: under its own spelling, else under the spelling
// without presentation selectors.
const QStringList* phrasesOf(const Annotations& annotations, const QString& glyph) {
    // The returned pointer refers into the hash, so it holds only until the annotations are next
    // changed.
    auto exact = annotations.constFind(glyph);
    if (exact != annotations.constEnd()) {
        return &exact.value();
    }
    // A catalogue glyph 2764 FE0F that is annotated as plain 2764 is found here.
    auto bare = annotations.constFind(withoutPresentationSelectors(glyph));
    if (bare != annotations.constEnd()) {
        return &bare.value();
    }
    return nullptr;
}

// Keeps the order of first appearance and drops blanks and exact repeats, for instance a spoken
// name that is also a keyword. The comparison is case-sensitive.
void addPhrase(QStringList& phrases, const QString& phrase) {
    const QString trimmed = phrase.trimmed();
    if (!trimmed.isEmpty() && !phrases.contains(trimmed)) {
        phrases.append(trimmed);
    }
}

} // namespace

std::optional<int> panelGroupOfHeading(const QString& heading) {
    // The values index EmojiGroups and must stay below kEmojiSourceGroupCount. Nine headings fill
    // eight groups because the first two share group 0.
    static const QHash<QString, int> groups{
        {QStringLiteral("Smileys & Emotion"), 0},
        {QStringLiteral("People & Body"), 0},
        {QStringLiteral("Animals & Nature"), 1},
        {QStringLiteral("Food & Drink"), 2},
        {QStringLiteral("Activities"), 3},
        {QStringLiteral("Travel & Places"), 4},
        {QStringLiteral("Objects"), 5},
        {QStringLiteral("Symbols"), 6},
        {QStringLiteral("Flags"), 7},
    };
    auto found = groups.constFind(heading.trimmed());
    if (found == groups.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

EmojiGroups readEmojiTest(const QString& text) {
    EmojiGroups groups;
    std::optional<int> current;
    const QString groupHeading = QStringLiteral("# group:");
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.startsWith(groupHeading)) {
            // An unknown heading clears the current group, so its lines are skipped and do not
            // land in the group before it.
            current = panelGroupOfHeading(line.mid(groupHeading.size()).toString());
            continue;
        }
        // Must follow the heading test, as headings start with '#' too. Subgroup headings end here
        // and leave the current group unchanged.
        if (!current || line.startsWith(u'#')) {
            continue;
        }
        const auto codePoints = fullyQualifiedCodePoints(line);
        if (!codePoints || hasSkinTone(*codePoints)) {
            continue;
        }
        groups[size_t(*current)].append(
            QString::fromUcs4(codePoints->constData(), codePoints->size()));
    }
    return groups;
}

// After an error, the phrases read up to that point stay in `into`.
bool readAnnotations(const QByteArray& xml, Annotations& into) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != u"annotation") {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString glyph = attributes.value(QLatin1String("cp")).toString();
        const bool spokenName = attributes.value(QLatin1String("type")) == QLatin1String("tts");
        // Moves the reader on to the end tag. A nested element raises a reader error, which ends
        // the loop and makes the result false.
        const QString body = reader.readElementText();
        if (glyph.isEmpty()) {
            continue;
        }
        // Creates the list the first time a glyph is seen; a later element or file for the same
        // glyph appends to it.
        QStringList& phrases = into[glyph];
        if (spokenName) {
            addPhrase(phrases, body);
            continue;
        }
        for (const QString& keyword : body.split(QLatin1Char('|'))) {
            addPhrase(phrases, keyword);
        }
    }
    return !reader.hasError();
}

QString catalogueText(const EmojiGroups& groups, const QString& note) {
    QStringList sections;
    for (const QStringList& group : groups) {
        QStringList lines;
        for (const QString& glyph : group) {
            lines.append(QLatin1Char('"') + glyph + QStringLiteral("\","));
        }
        sections.append(lines.join(QLatin1Char('\n')));
    }
    // The first newline ends the last glyph line of a group and the other two make the empty
    // lines.
    QString text = sections.join(QStringLiteral("\n\n\n"));
    text += QLatin1Char('\n');
    for (int i = 0; i < 3; ++i) {
        text += kCatalogueSeparatorLine + QLatin1Char('\n');
    }
    text += note.trimmed() + QLatin1Char('\n');
    return text;
}

// The hash yields languages in no fixed order, but QJsonObject sorts its keys, so equal input
// gives equal bytes.
QByteArray keywordJson(const EmojiGroups& groups, const QHash<QString, Annotations>& languages) {
    QJsonObject index;
    for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
        QJsonObject entries;
        for (const QStringList& group : groups) {
            for (const QString& glyph : group) {
                if (const QStringList* phrases = phrasesOf(language.value(), glyph)) {
                    entries.insert(glyph, QJsonArray::fromStringList(*phrases));
                }
            }
        }
        index.insert(language.key(), entries);
    }
    return QJsonDocument(index).toJson(QJsonDocument::Compact);
}

} // namespace tovik::emojigen
