// How rich text is shown: its runs as styled display spans (links with their tap recognisers,
// monospace chips, marks), and the single span an editable field shows.
#include "app/models/rich.h"
#include "app/models/text_spaces.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace tovik {
namespace {

// The horizontal padding of a monospace chip, in logical pixels.
constexpr double kMonoPadWidth = 4;

// Three lists with one entry per line, in ascending order, which the binary searches here and in
// `buildSpans` depend on.
struct MonoLines {
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
    std::vector<qsizetype> lastCharStarts;

    static bool has(const std::vector<qsizetype>& positions, qsizetype p) {
        return std::binary_search(positions.begin(), positions.end(), p);
    }
};

// Finds the last user-perceived character rather than the last code unit, so an emoji pair or a
// letter with combining marks is not split when the chip's end spacing is put on it.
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
        // Neighbouring monospace runs are joined first, so a change of other flags or of emoji
        // colour inside a chip does not start a new chip.
        while (j < runs.size() && (runs[j].flags & Rich::monospace) != 0) {
            ++j;
        }
        qsizetype lineStart = runs[i].start;
        const qsizetype stretchEnd = runs[j - 1].end;
        while (lineStart <= stretchEnd) {
            qsizetype lineEnd = text.indexOf(u'\n', lineStart);
            // The search runs over the whole text, so a newline beyond the stretch has to be cut
            // back to its end.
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
            // Blank lines get no chip. In the monospace stretch "a\n b" the lines found are 0-1
            // and 3-4, the space at 2 having been trimmed off.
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

// An emoji's own colour wins over the link colour, and a mention inside monospace keeps the
// monospace colour. Monospace returns before the other decorations are applied, so bold, italic,
// underline and strikethrough have no effect there.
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

// Returns ascending cut points without duplicates, with both ends of the run included, so
// neighbouring entries bound non-empty pieces. A run 3-9 with the points 3, 5, 5 and 12 gives 3,
// 5, 9.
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
    // The handlers hold the link through a shared pointer and copy the callbacks, so they keep
    // working after the `Rich` that made them is gone.
    recognizer->onTap = [link, onLinkTap] { onLinkTap(*link); };
    if (onLinkMenu) {
        recognizer->onSecondaryTapUp = [link, onLinkMenu](QPointF at) { onLinkMenu(*link, at); };
        recognizer->onLongPress = [link, onLinkMenu](QPointF at) { onLinkMenu(*link, at); };
    }
    return recognizer;
}

} // namespace

RichSpans Rich::buildSpans(const QColor& linkColor, const SpanStyle& style,
                           const std::vector<TextRange>& marks, const LinkTap& onLinkTap,
                           const LinkMenu& onLinkMenu) const {
    RichSpans out;
    const SpanStyle monoStyle = withText(style, designText().monoRun(style.text));
    const SpanStyle padStyle = withText(style, designText().monoRunPad(style.text));
    const MonoLines lines = monoLinesOf(_text, _runs);

    // Cutting at all three kinds of position makes each one a piece boundary, which the exact
    // lookups on `p` and `q` below rely on.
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
            // A link cut into several runs gets one recognizer, found by the identity of its
            // object. The two lists grow together, so a position in one is the same position in
            // the other, and the heap-allocated recognizers keep their addresses as the list
            // grows.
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
                // The start is taken before the pad is counted, so the box includes its pad; the
                // end is taken after. A first chip on 2-5 gives the box 2-6, and a second one on
                // 8-10 gives 9-12. `boxStart` lives outside the run loop because a chip can begin
                // in one run and end in another.
                boxStart = p + pads;
                ++pads;
            }
            SpanStyle piece = base;
            if (mono && MonoLines::has(lines.lastCharStarts, p)) {
                // The space at the right of a chip comes from letter spacing on its last
                // character, not from a second blank, so it adds nothing to the display offsets.
                piece.text.letterSpacing += kMonoPadWidth;
            }
            out.spans.push_back({_text.mid(p, q - p), std::move(piece), recognizer,
                                 recognizer ? SpanCursor::click : SpanCursor::inherited, false});
            if (mono && MonoLines::has(lines.ends, q)) {
                out.monoBoxes.push_back({boxStart, q + pads});
            }
        }
    }
    // Moves marks past the pads in front of them. A start counts pads at or before it, while an
    // end counts those strictly before it. With one chip starting at 4, the mark 4-6 becomes 5-7,
    // and 2-4 stays 2-4, so neither takes in the pad.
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

// Adds no pads, so the children joined together equal the text and cursor offsets need no
// conversion. Monospace is shown by a background instead.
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
            // Both bounds were made cut points, so a piece lies wholly inside the range or wholly
            // outside. A run 0-10 with the range 3-6 gives 0-3, 3-6 and 6-10, and the middle one
            // is underlined, in monospace too.
            if (range && p >= range->start && q <= range->end) {
                piece.underline = true;
            }
            out.children.push_back({_text.mid(p, q - p), std::move(piece)});
        }
    }
    return out;
}

} // namespace tovik
