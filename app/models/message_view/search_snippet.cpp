/*
 * Prepares one search result line for painting. fit measures the line in the given font and, when
 * the first hit would not show, cuts the start and shifts the ranges to match. runs then splits a
 * text into plain and matched pieces, and needs the ranges that belong to that same text, not
 * those of the uncut snippet.
 */
#include "app/models/message_view/search_snippet.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace tovik {
namespace {

const QString kSnippetEllipsis = QStringLiteral("\u2026");

// The x of the caret at `position` in `text` laid out on one unbounded line.
double snippetCaretX(const QString& text, const QFont& font, qsizetype position,
                     double* lineWidth) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    *lineWidth = line.naturalTextWidth();
    return line.cursorToX(static_cast<int>(position));
}

} // namespace

SearchSnippet::Fitted SearchSnippet::fit(const QString& snippet,
                                         const std::vector<TextRange>& matches, const QFont& font,
                                         double maxWidth) {
    if (matches.empty() || matches.front().start <= kLeadIn) {
        return {snippet, matches};
    }
    const TextRange first = matches.front();
    double width = 0;
    const double caret = snippetCaretX(snippet, font, first.end, &width);
    const double ellipsis = QFontMetricsF(font).horizontalAdvance(kSnippetEllipsis);
    // A line that fits whole stays as it is; in a longer one the first hit must end early enough
    // to leave room for an ellipsis.
    if (width <= maxWidth || caret <= maxWidth - ellipsis) {
        return {snippet, matches};
    }
    qsizetype cut = first.start - kLeadIn;
    // Cutting between the halves of a surrogate pair would leave a broken character, so the cut
    // moves past the low half.
    if (snippet[cut].isLowSurrogate()) {
        cut = first.start - kLeadIn + 1;
    }
    if (cut > 0 && snippet[cut - 1] != u' ') {
        // A hit at 40 puts the cut at 24; with the next blank at 27 the text resumes at 28, and
        // the hit moves to 13, counting the ellipsis.
        const qsizetype space = snippet.indexOf(u' ', cut);
        if (space >= 0 && space < first.start) {
            cut = space + 1;
        }
    }
    Fitted fitted{kSnippetEllipsis + snippet.mid(cut), {}};
    for (const TextRange& range : matches) {
        fitted.ranges.push_back({range.start + 1 - cut, range.end + 1 - cut});
    }
    return fitted;
}

std::vector<SearchSnippet::Run> SearchSnippet::runs(qsizetype length,
                                                    const std::vector<TextRange>& ranges) {
    std::vector<Run> out;
    qsizetype end = 0;
    for (const TextRange& range : ranges) {
        // This test keeps empty pieces out when hits touch or one opens the text. Length 10 with a
        // hit at 3 to 5 gives 0 to 3, 3 to 5 and 5 to 10.
        if (end < range.start) {
            out.push_back({end, range.start, false});
        }
        out.push_back({range.start, range.end, true});
        end = range.end;
    }
    if (end < length) {
        out.push_back({end, length, false});
    }
    return out;
}

} // namespace tovik
