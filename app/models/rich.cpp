/*
 * Turns a text with its entities and links into styled runs that cover it from end to end, and
 * writes the clipboard form from those runs. The constructor first settles the text, because every
 * offset after that refers to the settled form, and then drops the links that should not render.
 * Next, flags and a link index are stamped on each UTF-16 unit in a fixed order, since later steps
 * read what earlier ones left. Finally the text is cut wherever flags, link or emoji colour
 * change. Runs of one link share one object, and the clipboard form relies on that identity.
 */
#include "app/models/rich.h"

#include "app/models/bot_markup.h"
#include "app/models/char_classes.h"
#include "app/models/link_rules.h"
#include "app/models/text_spaces.h"
#include "app/models/x_url.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tovik {
namespace {

// Emoji that bots use as status marks, painted in a colour of their own.
std::optional<QColor> emojiColor(char32_t codePoint) {
    struct Entry {
        char32_t codePoint;
        QRgb color;
    };
    static constexpr std::array<Entry, 5> kColors = {{
        {0x2705, 0xFF16A34A},
        {0x274C, 0xFFDC2626},
        {0x1F4CB, 0xFF2563EB},
        {0x1F517, 0xFF2563EB},
        {0x1F916, 0xFF2563EB},
    }};
    for (const Entry& entry : kColors) {
        if (entry.codePoint == codePoint) {
            return QColor::fromRgba(entry.color);
        }
    }
    return std::nullopt;
}

// The colour of the emoji that the code unit at `i` belongs to; both halves of a surrogate pair
// give the colour of the pair.
std::optional<QColor> emojiColorAt(const QString& text, qsizetype i) {
    const QChar unit = text[i];
    // Every coloured emoji is U+2705, U+274C or a pair whose high half is U+D83D or U+D83E.
    if (!unit.isSurrogate() && unit != QChar(0x2705) && unit != QChar(0x274C)) {
        return std::nullopt;
    }
    // For U+1F4CB the high half looks ahead and the low half looks back, and both arrive at the
    // same colour, so colour alone puts no cut between the two units.
    if (unit.isHighSurrogate() && i + 1 < text.size()) {
        return emojiColor(QChar::surrogateToUcs4(unit, text[i + 1]));
    }
    if (unit.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
        return emojiColor(QChar::surrogateToUcs4(text[i - 1], unit));
    }
    // An unpaired surrogate also ends up here; no table entry has its value, so it gets no colour.
    return emojiColor(unit.unicode());
}

std::uint8_t flagOf(const TextSpanEntity& entity) {
    if (std::holds_alternative<TextSpanMention>(entity.kind)) {
        return Rich::mention;
    }
    const auto* decoration = std::get_if<TextSpanDecoration>(&entity.kind);
    if (decoration == nullptr) {
        return 0; // a link sets its flag where it lands
    }
    switch (decoration->type) {
    case TextSpanDecorationType::bold:
        return Rich::bold;
    case TextSpanDecorationType::italic:
        return Rich::italic;
    case TextSpanDecorationType::strikethrough:
        return Rich::strikethrough;
    case TextSpanDecorationType::underline:
        return Rich::underline;
    case TextSpanDecorationType::monospace:
        return Rich::monospace;
    case TextSpanDecorationType::botCommand:
        return 0;
    }
    return 0;
}

// A range clipped to a text of length n.
std::pair<qsizetype, qsizetype> clipped(std::int64_t start, std::int64_t end, qsizetype n) {
    const qsizetype s = static_cast<qsizetype>(std::clamp<std::int64_t>(start, 0, n));
    // The lower bound is `s`, so an inverted range becomes empty instead of negative. With n = 10,
    // (-2, 4) gives (0, 4), (7, 3) gives (7, 7) and (12, 15) gives (10, 10).
    const qsizetype e = static_cast<qsizetype>(std::clamp<std::int64_t>(end, s, n));
    return {s, e};
}

// Typed mentions: "@" and ASCII word characters, at the start or after white space.
void markTypedMentions(const QString& text, std::vector<std::uint8_t>& flags) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'@' || i + 1 >= n || !isAsciiWord(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && isAsciiWord(text[end].unicode())) {
            ++end;
        }
        // The lead is tested after the word has been measured, and the scan resumes at `end`
        // either way. In "a@bob" the "@" follows a letter, so nothing is marked and "bob" is not
        // looked at again.
        if (i == 0 || isMentionLead(text[i - 1].unicode())) {
            for (qsizetype p = i; p < end; ++p) {
                flags[p] |= Rich::mention;
            }
        }
        i = end;
    }
}

// Per position: one byte of flags and the index of its link (-1 for none).
struct PositionMarks {
    std::vector<std::uint8_t> flags;
    std::vector<int> link;
    std::vector<std::shared_ptr<const RichLink>> links;

    // Makes a new object per call, even for an address seen before, which keeps equal neighbouring
    // links apart. The list only grows, so an index already stored in `link` stays valid.
    int addLink(qsizetype start, qsizetype end, QString url) {
        links.push_back(std::make_shared<const RichLink>(
            RichLink{static_cast<int>(start), static_cast<int>(end), std::move(url)}));
        return static_cast<int>(links.size()) - 1;
    }
};

// Needs the monospace flags to be stamped already, because monospace positions refuse the link.
// Where two link entities overlap, the later one takes the shared positions.
void markLinkEntities(const TextSpanEntities& entities, PositionMarks& marks) {
    const auto n = static_cast<qsizetype>(marks.flags.size());
    for (const TextSpanEntity& entity : entities) {
        const auto* link = std::get_if<TextSpanLink>(&entity.kind);
        if (link == nullptr) {
            continue;
        }
        const auto [start, end] = clipped(entity.start, entity.end, n);
        const int index = marks.addLink(start, end, link->url);
        for (qsizetype p = start; p < end; ++p) {
            if ((marks.flags[p] & Rich::monospace) == 0) {
                marks.link[p] = index;
            }
        }
    }
}

// A found link lands only where nothing else claims the text, or not at all.
void markFoundLinks(const QList<UrlMatch>& found, PositionMarks& marks) {
    const auto n = static_cast<qsizetype>(marks.flags.size());
    for (const UrlMatch& match : found) {
        const auto [start, end] = clipped(match.start, match.end, n);
        if (start >= end) {
            continue;
        }
        bool free = true;
        for (qsizetype p = start; p < end && free; ++p) {
            // Link entities must be marked before this test, or a found link could not see them.
            // Found links also block each other: with matches 0-10 and 5-15, the second meets the
            // first at 5 and is dropped whole.
            free = (marks.flags[p] & (Rich::mention | Rich::monospace)) == 0 && marks.link[p] < 0;
        }
        if (!free) {
            continue;
        }
        const int index = marks.addLink(start, end, match.url);
        std::fill(marks.link.begin() + start, marks.link.begin() + end, index);
    }
}

// Needs a non-empty text, since unit 0 is read before the loop; `buildRuns` returns early for an
// empty one.
std::vector<Rich::Run> cutRuns(const QString& text, const PositionMarks& marks) {
    std::vector<Rich::Run> runs;
    const qsizetype n = text.size();
    qsizetype start = 0;
    std::optional<QColor> color = emojiColorAt(text, 0);
    // Running up to and including n closes the last run without extra code after the loop. Plain
    // "ab✅c" gives the runs 0-2, 2-3 and 3-4, the middle one coloured.
    for (qsizetype i = 1; i <= n; ++i) {
        std::optional<QColor> next;
        if (i < n) {
            next = emojiColorAt(text, i);
            // Link indexes are compared rather than addresses, so two adjacent links to one
            // address still get a cut between them.
            if (marks.flags[i] == marks.flags[start] && marks.link[i] == marks.link[start] &&
                next == color) {
                continue;
            }
        }
        const int link = marks.link[start];
        runs.push_back(Rich::Run{static_cast<int>(start), static_cast<int>(i), marks.flags[start],
                                 link >= 0 ? marks.links[link] : nullptr, color});
        start = i;
        color = next;
    }
    return runs;
}

std::vector<Rich::Run> buildRuns(const QString& text, const TextSpanEntities& entities,
                                 const QList<UrlMatch>& found) {
    const qsizetype n = text.size();
    if (n == 0) {
        return {};
    }
    PositionMarks marks{std::vector<std::uint8_t>(n, 0), std::vector<int>(n, -1), {}};
    if (text.contains(u'@')) {
        markTypedMentions(text, marks.flags);
    }
    // Flags come before both link steps: link entities yield to monospace, and found links yield
    // to mentions and monospace.
    for (const TextSpanEntity& entity : entities) {
        const std::uint8_t flag = flagOf(entity);
        const auto [start, end] = clipped(entity.start, entity.end, n);
        for (qsizetype p = start; p < end && flag != 0; ++p) {
            marks.flags[p] |= flag;
        }
    }
    markLinkEntities(entities, marks);
    markFoundLinks(found, marks);
    // The link flag is derived from the final indexes, so a position that refused a link does not
    // carry the flag.
    for (qsizetype p = 0; p < n; ++p) {
        if (marks.link[p] >= 0) {
            marks.flags[p] |= Rich::link;
        }
    }
    return cutRuns(text, marks);
}

} // namespace

Rich::Rich(QString text, TextSpanEntities entities, std::optional<QList<UrlMatch>> links,
           bool parseBold)
    : _text(std::move(text)), _entities(std::move(entities)) {
    if (parseBold) {
        EntityText parsed = parseBotMarkup(_text);
        _text = std::move(parsed.text);
        _entities.insert(_entities.end(), std::make_move_iterator(parsed.entities.begin()),
                         std::make_move_iterator(parsed.entities.end()));
        // Links handed in by the caller are replaced here, because their offsets count the markup
        // that has just been removed.
        links = XUrl::match(_text);
    } else if (!links) {
        links = XUrl::match(_text);
    }
    QList<UrlMatch> kept;
    // `links` holds a value on every path by now: either the caller gave a list or one was matched
    // above.
    for (const UrlMatch& match : *links) {
        if (rendersAsLink(match, _text)) {
            kept.append(match);
        }
    }
    _runs = buildRuns(_text, _entities, kept);
}

EntityText Rich::parseBotMarkup(const QString& text) {
    return readBotMarkup(text).parsed;
}

// Walks the runs and adds an address where a stretch of one link ends. If "docs" is a link with
// "do" in bold, it is two runs, and the address follows once, after "cs". A link interrupted by a
// monospace piece makes two stretches, each compared with the address and completed on its own.
QString Rich::plainText() const {
    QString out;
    out.reserve(_text.size());
    qsizetype linkTextStart = 0;
    for (std::size_t i = 0; i < _runs.size(); ++i) {
        const Run& run = _runs[i];
        if (run.link && (i == 0 || _runs[i - 1].link != run.link)) {
            linkTextStart = run.start;
        }
        out += QStringView(_text).sliced(run.start, run.end - run.start);
        const bool lastOfLink = i + 1 == _runs.size() || _runs[i + 1].link != run.link;
        if (run.link && lastOfLink) {
            const QStringView shown =
                QStringView(_text).sliced(linkTextStart, run.end - linkTextStart);
            if (!readsAsAddress(shown, run.link->url)) {
                out += QLatin1String(" (") + run.link->url + u')';
            }
        }
    }
    return out;
}

} // namespace tovik
