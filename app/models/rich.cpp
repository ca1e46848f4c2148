#include "app/models/rich.h"

#include "app/models/char_classes.h"
#include "app/models/link_rules.h"
#include "app/models/text_spaces.h"
#include "app/models/x_url.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <utility>

namespace tovik {
namespace {

// The horizontal padding of a monospace chip, in logical pixels.
constexpr double kMonoPadWidth = 4;

constexpr char16_t kMarkupNameEnd = 0xE006;
constexpr char16_t kMarkupTagEnd = 0xE007;

bool isAsciiDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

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
    if (unit.isHighSurrogate() && i + 1 < text.size()) {
        return emojiColor(QChar::surrogateToUcs4(unit, text[i + 1]));
    }
    if (unit.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
        return emojiColor(QChar::surrogateToUcs4(text[i - 1], unit));
    }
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

    int addLink(qsizetype start, qsizetype end, QString url) {
        links.push_back(std::make_shared<const RichLink>(
            RichLink{static_cast<int>(start), static_cast<int>(end), std::move(url)}));
        return static_cast<int>(links.size()) - 1;
    }
};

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
            free = (marks.flags[p] & (Rich::mention | Rich::monospace)) == 0 && marks.link[p] < 0;
        }
        if (!free) {
            continue;
        }
        const int index = marks.addLink(start, end, match.url);
        std::fill(marks.link.begin() + start, marks.link.begin() + end, index);
    }
}

std::vector<Rich::Run> cutRuns(const QString& text, const PositionMarks& marks) {
    std::vector<Rich::Run> runs;
    const qsizetype n = text.size();
    qsizetype start = 0;
    std::optional<QColor> color = emojiColorAt(text, 0);
    for (qsizetype i = 1; i <= n; ++i) {
        std::optional<QColor> next;
        if (i < n) {
            next = emojiColorAt(text, i);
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
    for (const TextSpanEntity& entity : entities) {
        const std::uint8_t flag = flagOf(entity);
        const auto [start, end] = clipped(entity.start, entity.end, n);
        for (qsizetype p = start; p < end && flag != 0; ++p) {
            marks.flags[p] |= flag;
        }
    }
    markLinkEntities(entities, marks);
    markFoundLinks(found, marks);
    for (qsizetype p = 0; p < n; ++p) {
        if (marks.link[p] >= 0) {
            marks.flags[p] |= Rich::link;
        }
    }
    return cutRuns(text, marks);
}

// The end of a complete markup mention "@[name\uE006digits\uE007](uid)" that starts at `at`,
// with the end of the name and the uid's digits; nothing when none starts there.
struct MarkupMention {
    qsizetype nameEnd;
    qsizetype uidStart;
    qsizetype uidEnd;
    qsizetype end;
};

std::optional<MarkupMention> markupMentionAt(const QString& text, qsizetype at) {
    const qsizetype n = text.size();
    if (at + 1 >= n || text[at] != u'@' || text[at + 1] != u'[') {
        return std::nullopt;
    }
    qsizetype i = at + 2;
    while (i < n && text[i] != kMarkupNameEnd && text[i] != u']') {
        ++i;
    }
    if (i == at + 2 || i >= n || text[i] != kMarkupNameEnd) {
        return std::nullopt;
    }
    const qsizetype nameEnd = i++;
    const qsizetype tagDigits = i;
    while (i < n && isAsciiDigit(text[i].unicode())) {
        ++i;
    }
    if (i == tagDigits || i + 2 >= n || text[i] != kMarkupTagEnd || text[i + 1] != u']' ||
        text[i + 2] != u'(') {
        return std::nullopt;
    }
    i += 3;
    const qsizetype uidStart = i;
    while (i < n && isAsciiDigit(text[i].unicode())) {
        ++i;
    }
    if (i == uidStart || i >= n || text[i] != u')') {
        return std::nullopt;
    }
    return MarkupMention{nameEnd, uidStart, i, i + 1};
}

struct MonoLines {
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
    std::vector<qsizetype> lastCharStarts;

    static bool has(const std::vector<qsizetype>& positions, qsizetype p) {
        return std::binary_search(positions.begin(), positions.end(), p);
    }
};

qsizetype lastGraphemeStart(const QString& text, qsizetype start, qsizetype end) {
    const QString line = text.mid(start, end - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return start + std::max<qsizetype>(previous, 0);
}

// The lines of every stretch of monospace runs, without their surrounding white space.
MonoLines monoLinesOf(const QString& text, const std::vector<Rich::Run>& runs) {
    MonoLines lines;
    std::size_t i = 0;
    while (i < runs.size()) {
        if ((runs[i].flags & Rich::monospace) == 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < runs.size() && (runs[j].flags & Rich::monospace) != 0) {
            ++j;
        }
        qsizetype lineStart = runs[i].start;
        const qsizetype stretchEnd = runs[j - 1].end;
        while (lineStart <= stretchEnd) {
            qsizetype lineEnd = text.indexOf(u'\n', lineStart);
            if (lineEnd < 0 || lineEnd > stretchEnd) {
                lineEnd = stretchEnd;
            }
            qsizetype a = lineStart;
            qsizetype b = lineEnd;
            while (a < b && isTrimSpace(text[a].unicode())) {
                ++a;
            }
            while (b > a && isTrimSpace(text[b - 1].unicode())) {
                --b;
            }
            if (a < b) {
                lines.starts.push_back(a);
                lines.ends.push_back(b);
                lines.lastCharStarts.push_back(lastGraphemeStart(text, a, b));
            }
            lineStart = lineEnd + 1;
        }
        i = j;
    }
    std::sort(lines.lastCharStarts.begin(), lines.lastCharStarts.end());
    return lines;
}

SpanStyle runStyle(const Rich::Run& run, SpanStyle style, const QColor& linkColor) {
    const bool mono = (run.flags & Rich::monospace) != 0;
    if (run.color) {
        style.color = *run.color;
    } else if ((run.flags & Rich::link) != 0 || ((run.flags & Rich::mention) != 0 && !mono)) {
        style.color = linkColor;
    }
    if (mono) {
        return style;
    }
    if ((run.flags & (Rich::underline | Rich::link)) != 0) {
        style.underline = true;
    }
    if ((run.flags & Rich::strikethrough) != 0) {
        style.lineThrough = true;
    }
    if ((run.flags & Rich::bold) != 0) {
        style.text.weight = 700;
    }
    if ((run.flags & Rich::italic) != 0) {
        style.italic = true;
    }
    return style;
}

SpanStyle withText(SpanStyle style, TextStyle text) {
    style.text = std::move(text);
    return style;
}

std::vector<qsizetype> cutPoints(const Rich::Run& run, const std::vector<qsizetype>& inside) {
    std::vector<qsizetype> cuts{run.start, run.end};
    for (const qsizetype p : inside) {
        if (p > run.start && p < run.end) {
            cuts.push_back(p);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

std::unique_ptr<LinkTapRecognizer> recognizerFor(std::shared_ptr<const RichLink> link,
                                                 const Rich::LinkTap& onLinkTap,
                                                 const Rich::LinkMenu& onLinkMenu) {
    auto recognizer = std::make_unique<LinkTapRecognizer>();
    recognizer->onTap = [link, onLinkTap] { onLinkTap(*link); };
    if (onLinkMenu) {
        recognizer->onSecondaryTapUp = [link, onLinkMenu](QPointF at) { onLinkMenu(*link, at); };
        recognizer->onLongPress = [link, onLinkMenu](QPointF at) { onLinkMenu(*link, at); };
    }
    return recognizer;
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
        links = XUrl::match(_text);
    } else if (!links) {
        links = XUrl::match(_text);
    }
    QList<UrlMatch> kept;
    for (const UrlMatch& match : *links) {
        if (rendersAsLink(match, _text)) {
            kept.append(match);
        }
    }
    _runs = buildRuns(_text, _entities, kept);
}

EntityText Rich::parseBotMarkup(const QString& text) {
    EntityText out;
    out.text.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (const auto mention = markupMentionAt(text, i)) {
            const qsizetype start = out.text.size();
            out.text += u'@';
            out.text += QStringView(text).sliced(i + 2, mention->nameEnd - i - 2);
            bool ok = false;
            const qint64 uid = QStringView(text)
                                   .sliced(mention->uidStart, mention->uidEnd - mention->uidStart)
                                   .toLongLong(&ok);
            if (ok) {
                out.entities.push_back(TextSpanEntity::mention(start, out.text.size(), uid));
            }
            i = mention->end;
            continue;
        }
        if (text[i] == u'*' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QLatin1String("**"), i + 2);
            if (close >= i + 3) {
                const qsizetype start = out.text.size();
                out.text += QStringView(text).sliced(i + 2, close - i - 2);
                out.entities.push_back(TextSpanEntity::decoration(start, out.text.size(),
                                                                  TextSpanDecorationType::bold));
                i = close + 2;
                continue;
            }
        }
        out.text += text[i];
        ++i;
    }
    return out;
}

RichSpans Rich::buildSpans(const QColor& linkColor, const SpanStyle& style,
                           const std::vector<TextRange>& marks, const LinkTap& onLinkTap,
                           const LinkMenu& onLinkMenu) const {
    RichSpans out;
    const SpanStyle monoStyle = withText(style, designText().monoRun(style.text));
    const SpanStyle padStyle = withText(style, designText().monoRunPad(style.text));
    const MonoLines lines = monoLinesOf(_text, _runs);

    std::vector<qsizetype> monoCuts = lines.starts;
    monoCuts.insert(monoCuts.end(), lines.lastCharStarts.begin(), lines.lastCharStarts.end());
    monoCuts.insert(monoCuts.end(), lines.ends.begin(), lines.ends.end());
    std::vector<qsizetype> markCuts;
    for (const TextRange& mark : marks) {
        markCuts.push_back(mark.start);
        markCuts.push_back(mark.end);
    }

    std::vector<const RichLink*> recognizedLinks; // beside out.recognizers
    int pads = 0;
    qsizetype boxStart = 0;
    for (const Run& run : _runs) {
        LinkTapRecognizer* recognizer = nullptr;
        if (run.link && onLinkTap) {
            const auto known =
                std::find(recognizedLinks.begin(), recognizedLinks.end(), run.link.get());
            if (known == recognizedLinks.end()) {
                out.recognizers.push_back(recognizerFor(run.link, onLinkTap, onLinkMenu));
                recognizedLinks.push_back(run.link.get());
                recognizer = out.recognizers.back().get();
            } else {
                recognizer = out.recognizers[known - recognizedLinks.begin()].get();
            }
        }
        const bool mono = (run.flags & monospace) != 0;
        const SpanStyle base = runStyle(run, mono ? monoStyle : style, linkColor);
        std::vector<qsizetype> inside = markCuts;
        if (mono) {
            inside.insert(inside.end(), monoCuts.begin(), monoCuts.end());
        }
        const std::vector<qsizetype> cuts = cutPoints(run, inside);
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const qsizetype p = cuts[k];
            const qsizetype q = cuts[k + 1];
            if (mono && MonoLines::has(lines.starts, p)) {
                out.spans.push_back(
                    {QStringLiteral(" "), padStyle, nullptr, SpanCursor::inherited, true});
                boxStart = p + pads;
                ++pads;
            }
            SpanStyle piece = base;
            if (mono && MonoLines::has(lines.lastCharStarts, p)) {
                piece.text.letterSpacing += kMonoPadWidth;
            }
            out.spans.push_back({_text.mid(p, q - p), std::move(piece), recognizer,
                                 recognizer ? SpanCursor::click : SpanCursor::inherited, false});
            if (mono && MonoLines::has(lines.ends, q)) {
                out.monoBoxes.push_back({boxStart, q + pads});
            }
        }
    }
    for (const TextRange& mark : marks) {
        const auto startsUpTo =
            std::upper_bound(lines.starts.begin(), lines.starts.end(), mark.start) -
            lines.starts.begin();
        const auto startsBefore =
            std::lower_bound(lines.starts.begin(), lines.starts.end(), mark.end) -
            lines.starts.begin();
        out.hitRanges.push_back({mark.start + startsUpTo, mark.end + startsBefore});
    }
    return out;
}

EditableSpan Rich::editableSpan(std::optional<TextRange> range, const QColor& linkColor,
                                const QColor& monoBackground, const SpanStyle& style) const {
    SpanStyle monoStyle = withText(style, designText().monoRun(style.text));
    monoStyle.background = monoBackground;
    EditableSpan out{style, {}};
    for (const Run& run : _runs) {
        const bool mono = (run.flags & monospace) != 0;
        const SpanStyle base = runStyle(run, mono ? monoStyle : style, linkColor);
        std::vector<qsizetype> cuts{run.start, run.end};
        if (range) {
            for (const qsizetype bound : {range->start, range->end}) {
                if (bound >= run.start && bound <= run.end) {
                    cuts.push_back(bound);
                }
            }
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const qsizetype p = cuts[k];
            const qsizetype q = cuts[k + 1];
            SpanStyle piece = base;
            if (range && p >= range->start && q <= range->end) {
                piece.underline = true;
            }
            out.children.push_back({_text.mid(p, q - p), std::move(piece)});
        }
    }
    return out;
}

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
