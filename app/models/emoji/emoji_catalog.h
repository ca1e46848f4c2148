#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// The emoji panel's groups, in the order the panel shows them.
enum class EmojiSegment {
    people,
    animalsAndNature,
    foodAndDrink,
    activityAndSport,
    travelAndPlaces,
    objects,
    symbols,
    flags,
};

inline constexpr std::array<EmojiSegment, 8> kEmojiSegments = {
    EmojiSegment::people,          EmojiSegment::animalsAndNature,
    EmojiSegment::foodAndDrink,    EmojiSegment::activityAndSport,
    EmojiSegment::travelAndPlaces, EmojiSegment::objects,
    EmojiSegment::symbols,         EmojiSegment::flags,
};

// "EmojiSegment.people": the segment's text form, part of the panel's element keys.
QString emojiSegmentText(EmojiSegment segment);

struct EmojiGroup {
    EmojiSegment segment;
    QStringList glyphs;
};

// The packaged emoji glyphs in their groups, read once per process from
// :/assets/emoji/emoji1.txt.
//
// The text format: everything before the first line of 41 "=" is the catalogue (at least three
// such separators must follow; after them comes free text such as the data's licence). The
// catalogue holds up to eight sections separated by two empty lines, one per segment in order.
// In a section double quotes are dropped and entries are separated by commas; the first line keeps
// all its entries, every later line only its first one.
class EmojiCatalog {
public:
    static constexpr QStringView kAssetPath = u":/assets/emoji/emoji1.txt";

    EmojiCatalog() = default;
    explicit EmojiCatalog(std::vector<EmojiGroup> groups);

    // The stored catalog, or the packaged asset read, parsed and stored. Fails (and stores
    // nothing, so the next call tries again) when the asset cannot be read.
    static QCoro::Task<std::shared_ptr<const EmojiCatalog>> load();
    // The stored catalog; null until a load finished.
    static std::shared_ptr<const EmojiCatalog> loaded();

    static EmojiCatalog parse(QString text);

    // At most eight, in segment order, each segment at most once.
    const std::vector<EmojiGroup>& groups() const { return _groups; }
    const EmojiGroup* group(EmojiSegment segment) const;
    int glyphCount() const;
    bool contains(const QString& glyph) const { return _glyphs.contains(glyph); }

    // The distinct catalog glyphs in `text`, by grapheme cluster, in order of first appearance.
    QStringList glyphsIn(const QString& text) const;

private:
    std::vector<EmojiGroup> _groups;
    QSet<QString> _glyphs;
};

} // namespace tovik
