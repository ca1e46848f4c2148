#pragma once

#include "app/models/text_entities.h"

#include <QFont>
#include <QString>

#include <vector>

namespace tovik {

// One line of a message search result: cut so that the first hit shows, and split into the
// pieces painted plainly and the pieces painted as hits.
class SearchSnippet {
public:
    // How many characters before the first hit stay when the line is cut.
    static constexpr qsizetype kLeadIn = 16;

    struct Fitted {
        QString text;
        std::vector<TextRange> ranges;
    };
    // The line to show in `maxWidth`: unchanged when the first hit is visible (or starts within
    // the first 16 characters); otherwise "…" followed by the text from shortly before the first
    // hit (at a word start when one lies between), with the ranges moved along.
    static Fitted fit(const QString& snippet, const std::vector<TextRange>& matches,
                      const QFont& font, double maxWidth);

    struct Run {
        qsizetype start = 0;
        qsizetype end = 0;
        bool matched = false;
        friend bool operator==(const Run&, const Run&) = default;
    };
    // The pieces of a text of `length` around ordered, disjoint `ranges`; none is empty.
    static std::vector<Run> runs(qsizetype length, const std::vector<TextRange>& ranges);
};

} // namespace tovik
