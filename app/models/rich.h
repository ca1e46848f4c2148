#pragma once

#include "app/core/design/design_text.h"
#include "app/core/records/url_match.h"
#include "app/models/link_tap_recognizer.h"
#include "app/models/text_entities.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// One link of a rich text. Runs of the same link share one object: links are told apart by
// identity, so two adjacent links to the same address stay two links.
struct RichLink {
    int start = 0;
    int end = 0;
    QString url;
};

// How a piece of rich text is painted: the text style and what a run adds to it.
struct SpanStyle {
    TextStyle text;
    QColor color;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    std::optional<QColor> background;

    friend bool operator==(const SpanStyle&, const SpanStyle&) = default;
};

enum class SpanCursor { inherited, click };

// One span of a message bubble's text.
struct DisplaySpan {
    QString text;
    SpanStyle style;
    LinkTapRecognizer* recognizer = nullptr; // owned by the RichSpans that hold this span
    SpanCursor cursor = SpanCursor::inherited;
    // The blank in front of a monospace chip: spacing only, nothing to read out.
    bool isPad = false;
};

// The display form of a rich text. Offsets of the boxes and hit ranges count the pads.
struct RichSpans {
    std::vector<DisplaySpan> spans;
    std::vector<std::unique_ptr<LinkTapRecognizer>> recognizers; // one per link, in order
    std::vector<TextRange> monoBoxes;
    std::vector<TextRange> hitRanges; // the marks, in display offsets
};

// The composer's form of a rich text: one span of the base style with a child per piece.
struct EditableSpan {
    struct Piece {
        QString text;
        SpanStyle style;
    };
    SpanStyle style;
    std::vector<Piece> children;
};

// A message text with its entities and links, cut once into styled runs that cover the whole
// text. Bot texts may carry markup ("**bold**", "@[name...](uid)") in place of entities.
class Rich {
public:
    enum Flag : std::uint8_t {
        mention = 1,
        bold = 2,
        italic = 4,
        underline = 8,
        strikethrough = 16,
        link = 32,
        monospace = 64,
    };

    struct Run {
        int start = 0;
        int end = 0;
        std::uint8_t flags = 0;
        std::shared_ptr<const RichLink> link;
        std::optional<QColor> color; // of a coloured emoji
    };

    using LinkTap = std::function<void(const RichLink&)>;
    using LinkMenu = std::function<void(const RichLink&, QPointF position)>;

    // `links` are the links found in `text` (such as the spans stored with a message); an empty
    // list means the text has none, an absent one makes the constructor look for them. Bot
    // markup is rewritten when `parseBold` is set, and the links are then looked for anew.
    explicit Rich(QString text, TextSpanEntities entities = {},
                  std::optional<QList<UrlMatch>> links = std::nullopt, bool parseBold = false);

    const QString& text() const { return _text; }
    const TextSpanEntities& entities() const { return _entities; }
    const std::vector<Run>& runs() const { return _runs; }

    // The spans of a message bubble. `linkColor` colours links and mentions; `marks` are ranges
    // to highlight (search hits). Without `onLinkTap` no recognizers are made.
    RichSpans buildSpans(const QColor& linkColor, const SpanStyle& style,
                         const std::vector<TextRange>& marks = {}, const LinkTap& onLinkTap = {},
                         const LinkMenu& onLinkMenu = {}) const;

    // The composer's span; the pieces inside `range` (the input method's composing text) are
    // underlined.
    EditableSpan editableSpan(std::optional<TextRange> range, const QColor& linkColor,
                              const QColor& monoBackground, const SpanStyle& style) const;

    // The text for the clipboard: a link whose text does not read as its address is followed by
    // the address in parentheses.
    QString plainText() const;

    // Rewrites bot markup: the plain text and the entities the markup stood for.
    static EntityText parseBotMarkup(const QString& text);

private:
    QString _text;
    TextSpanEntities _entities;
    std::vector<Run> _runs;
};

} // namespace tovik
