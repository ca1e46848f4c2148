/*
 * Turns the packaged emoji text into ordered groups and shares one parsed catalog across the
 * process. The first load reads the asset, parses it and stores the result; later loads return the
 * stored object. Constructing a catalog also fills a set of its glyphs, which must hold the same
 * glyphs as the groups because lookups in text use the set alone.
 */
#include "app/models/emoji/emoji_catalog.h"

#include <QFile>
#include <QTextBoundaryFinder>

#include <stdexcept>

namespace tovik {

namespace {

const QString kEmojiCatalogSeparator = QString(41, QLatin1Char('='));

std::shared_ptr<const EmojiCatalog>& storedEmojiCatalog() {
    static std::shared_ptr<const EmojiCatalog> stored;
    return stored;
}

// Every entry of the first line, then the first entry of every later line. A line without a
// trailing comma runs into the next one, which is then kept whole.
QStringList parseEmojiCatalogSection(QString section) {
    section.remove(QLatin1Char('"'));
    QStringList glyphs;
    bool skippingRestOfLine = false;
    for (const QString& piece : section.split(QLatin1Char(','))) {
        // Splitting at commas leaves a line break at the front of the next piece, which is how a
        // new line is recognised. "a,b,\nc,d,\ne" yields a, b, c and e. The section must arrive
        // trimmed, or its first line would be taken for a later one.
        const bool startsLine = piece.startsWith(QLatin1Char('\n'));
        if (skippingRestOfLine && !startsLine) {
            continue;
        }
        skippingRestOfLine = false;
        const QString entry = piece.trimmed();
        if (entry.isEmpty()) {
            continue;
        }
        glyphs.append(entry);
        skippingRestOfLine = startsLine;
    }
    return glyphs;
}

} // namespace

QString emojiSegmentText(EmojiSegment segment) {
    // Indexed by the enum's value, so the order here must follow the enum.
    static const std::array<const char*, 8> names = {
        "people",          "animalsAndNature", "foodAndDrink", "activityAndSport",
        "travelAndPlaces", "objects",          "symbols",      "flags",
    };
    return QStringLiteral("EmojiSegment.") + QLatin1String(names[size_t(segment)]);
}

EmojiCatalog::EmojiCatalog(std::vector<EmojiGroup> groups) : _groups(std::move(groups)) {
    for (const EmojiGroup& group : _groups) {
        for (const QString& glyph : group.glyphs) {
            _glyphs.insert(glyph);
        }
    }
}

QCoro::Task<std::shared_ptr<const EmojiCatalog>> EmojiCatalog::load() {
    // Nothing is awaited between this check and the store below, so two loads on one thread cannot
    // interleave.
    if (auto stored = loaded()) {
        co_return stored;
    }
    QFile file(kAssetPath.toString());
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the emoji catalogue asset cannot be read");
    }
    auto catalog = std::make_shared<const EmojiCatalog>(parse(QString::fromUtf8(file.readAll())));
    storedEmojiCatalog() = catalog;
    co_return catalog;
}

std::shared_ptr<const EmojiCatalog> EmojiCatalog::loaded() {
    return storedEmojiCatalog();
}

EmojiCatalog EmojiCatalog::parse(QString text) {
    // Both the section split and the line detection look for bare line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList pieces = text.split(kEmojiCatalogSeparator);
    // Three separators make four pieces. With fewer the result is an empty catalog, not an
    // exception.
    if (pieces.size() < 4) {
        return EmojiCatalog();
    }
    const QStringList sections = pieces.front().trimmed().split(QStringLiteral("\n\n\n"));
    std::vector<EmojiGroup> groups;
    // A ninth section is ignored; with fewer than eight, the remaining segments get no group and
    // looking them up gives null.
    for (qsizetype i = 0; i < sections.size() && i < qsizetype(kEmojiSegments.size()); ++i) {
        groups.push_back(
            {kEmojiSegments[size_t(i)], parseEmojiCatalogSection(sections[i].trimmed())});
    }
    return EmojiCatalog(std::move(groups));
}

const EmojiGroup* EmojiCatalog::group(EmojiSegment segment) const {
    for (const EmojiGroup& group : _groups) {
        if (group.segment == segment) {
            return &group;
        }
    }
    return nullptr;
}

int EmojiCatalog::glyphCount() const {
    // Counts list entries, so a glyph listed twice counts twice, unlike in the set.
    int count = 0;
    for (const EmojiGroup& group : _groups) {
        count += int(group.glyphs.size());
    }
    return count;
}

QStringList EmojiCatalog::glyphsIn(const QString& text) const {
    QStringList found;
    QSet<QString> seen;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Whole clusters are compared, so an emoji joined from several others is not reported as its
    // parts.
    while (clusters.toNextBoundary() >= 0) {
        const qsizetype end = clusters.position();
        const QString cluster = text.mid(start, end - start);
        start = end;
        if (_glyphs.contains(cluster) && !seen.contains(cluster)) {
            seen.insert(cluster);
            found.append(cluster);
        }
    }
    return found;
}

} // namespace tovik
