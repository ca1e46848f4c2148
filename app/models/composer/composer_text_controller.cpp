/*
 * Keeps the formatting, links and mentions of a text aligned with it while the text changes.
 * setValue(), insertText() and paste() meet in apply(), which reduces the change to one edit,
 * trims it to the cap, moves the existing spans, formats the new text, stores the value and then
 * looks for web addresses. load() replaces the whole state without that path. The span operations
 * alter the span lists directly and end in changed(), which restores their order and notifies.
 * Queries such as isFormatted() rely on that order.
 */
#include "app/models/composer/composer_text_controller.h"

#include "app/models/link_rules.h"
#include "app/models/x_url.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <exception>

namespace tovik {

namespace {

// Characters after which a typed web address becomes a link.
bool isComposerLinkPunctuation(QChar c) {
    // Closing marks are in the set but opening brackets are not, so "example.com)" completes an
    // address while "example.com(" does not.
    static const QString kComposerLinkPunctuation =
        QStringLiteral(".,;:!?)]}\"'") + QString::fromUtf16(u"。，、；：！？）」』》");
    return kComposerLinkPunctuation.contains(c);
}

bool completesComposerLink(QChar c) {
    return c.isSpace() || isComposerLinkPunctuation(c);
}

bool composerRangesOverlap(qsizetype aStart, qsizetype aEnd, qsizetype bStart, qsizetype bEnd) {
    // Ranges are half-open, so neighbours such as [0, 3) and [3, 5) do not overlap.
    return aStart < bEnd && bStart < aEnd;
}

// Replaces every span that `test` accepts and that overlaps `range` by its parts outside it.
template <typename Span, typename Test>
void clipComposerSpans(std::vector<Span>& spans, TextRange range, Test test) {
    // Clipping can split a span in two: [2, 10) clipped by [4, 6) leaves [2, 4) and [6, 10), both
    // with the original's type or url and id. A span wholly inside the range disappears.
    std::vector<Span> out;
    out.reserve(spans.size() + 1);
    for (Span& span : spans) {
        if (!test(span) || !composerRangesOverlap(range.start, range.end, span.start, span.end)) {
            out.push_back(std::move(span));
            continue;
        }
        if (span.start < range.start) {
            Span head = span;
            head.end = range.start;
            out.push_back(std::move(head));
        }
        if (span.end > range.end) {
            Span tail = span;
            tail.start = range.end;
            out.push_back(std::move(tail));
        }
    }
    spans = std::move(out);
}

template <typename Span>
void rebaseComposerSpans(std::vector<Span>& spans, const ComposerEdit& edit, bool dropTouched) {
    std::vector<Span> out;
    out.reserve(spans.size());
    for (Span& span : spans) {
        const auto range = edit.rebased(span.start, span.end, dropTouched);
        // A span whose text was deleted is removed here, so no empty spans stay in the lists.
        if (!range || range->end <= range->start) {
            continue;
        }
        span.start = range->start;
        span.end = range->end;
        out.push_back(std::move(span));
    }
    spans = std::move(out);
}

template <typename Span> void sortComposerSpans(std::vector<Span>& spans) {
    // The sort is stable, so spans with the same start keep the order in which they were added.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return a.start < b.start; });
}

// The code-unit length of the first `count` grapheme clusters of `text`.
qsizetype composerGraphemePrefixLength(const QString& text, int count) {
    if (count <= 0) {
        return 0;
    }
    // Counts whole clusters but returns code units: for "e", a combining accent and "x", a count
    // of 1 gives 2. A text with fewer clusters than asked for is kept whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        if (++seen == count) {
            return position;
        }
    }
    return text.size();
}

bool composingIsValid(const std::optional<TextRange>& composing) {
    // An empty range with start equal to end still counts as a composition, and so exempts an edit
    // from the cap in limited().
    return composing && composing->start >= 0 && composing->end >= composing->start;
}

} // namespace

ComposerTextController::ComposerTextController(Matcher matcher)
    : _matcher(matcher ? std::move(matcher)
                       : Matcher([](const QString& text) { return XUrl::match(text); })) {}

ComposerTextController::~ComposerTextController() {
    dispose();
}

int ComposerTextController::graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at offset 0 and does not report it, so each boundary closes one cluster
    // and an empty text counts 0.
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

void ComposerTextController::setValue(ComposerValue value) {
    // The null pointer marks the change as typed, so apply() gives the new text the pending
    // formats and converts an address only once it is completed.
    apply(std::move(value), nullptr);
}

ComposerValue ComposerTextController::replacingSelection(const QString& text) const {
    const ComposerSelection& selection = _value.selection;
    const qsizetype length = _value.text.size();
    // Without a usable selection the text is appended at the end. Otherwise it replaces the
    // selection: "a" over [1, 4) of "hello" gives "hao" with the caret at 2.
    const bool valid = selection.isValid() && selection.end() <= length;
    const qsizetype start = valid ? selection.start() : length;
    const qsizetype end = valid ? selection.end() : length;
    QString next = _value.text.first(start) + text + _value.text.sliced(end);
    return {std::move(next), ComposerSelection::collapsed(start + text.size()), std::nullopt};
}

void ComposerTextController::insertText(const QString& text) {
    // Without this check an empty insertion would delete the selected text.
    if (text.isEmpty()) {
        return;
    }
    apply(replacingSelection(text), nullptr);
}

void ComposerTextController::paste(const Rich& rich) {
    // The entity list is passed even when it is empty: a non-null pointer is what marks a paste,
    // which does not take the pending formats.
    apply(replacingSelection(rich.text()), &rich.entities());
}

void ComposerTextController::load(const Rich& rich) {
    // Loading skips apply(), so the text is neither cut to the cap nor searched for addresses, and
    // old spans are dropped rather than moved.
    reset();
    _value = {rich.text(), ComposerSelection::collapsed(rich.text().size()), std::nullopt};
    adopt(rich.entities(), {0, rich.text().size()});
    changed();
}

void ComposerTextController::clear() {
    // Spans and pending formats go first, so listeners notified by apply() do not find them beside
    // the emptied text.
    reset();
    apply({QString(), ComposerSelection::collapsed(0), std::nullopt}, nullptr);
    reply.setValue(std::nullopt);
    editing.setValue(std::nullopt);
    editingMedia.setValue(std::nullopt);
}

void ComposerTextController::clearReply() {
    reply.setValue(std::nullopt);
}

void ComposerTextController::clearEditing() {
    // The edit state is reset before clear(), so it is already empty when the text change is
    // announced. clear() then also drops the text and the reply.
    editing.setValue(std::nullopt);
    editingMedia.setValue(std::nullopt);
    clear();
}

void ComposerTextController::apply(ComposerValue next, const TextSpanEntities* pasted) {
    if (next.text == _value.text) {
        // With the text unchanged, only the caret, selection or composing range can differ. Spans
        // stay put and _lastConversion is kept, so a caret move does not take away
        // undoConversion(). An equal value notifies no one.
        if (!(next == _value)) {
            _value = std::move(next);
            notifyListeners();
        }
        return;
    }
    const ComposerEdit edit = limited(next, ComposerEdit::between(_value.text, next));
    // Existing spans are moved before new ones are added: the edit is in old offsets, while the
    // spans added below are already in new ones.
    rebaseSpans(edit);
    rebaseSuppressed(edit);
    const TextRange inserted{edit.start, edit.start + edit.inserted};
    if (pasted) {
        TextSpanEntities shifted;
        shifted.reserve(pasted->size());
        for (const TextSpanEntity& entity : *pasted) {
            // Pasted entities count from the start of the pasted text, so they are shifted to
            // where it landed. adopt() then clips them to the inserted range, which the cap may
            // have shortened.
            shifted.push_back(entity.over(entity.start + edit.start, entity.end + edit.start));
        }
        adopt(shifted, inserted);
    } else if (edit.inserted > 0) {
        // A copy: `format` never touches the pending formats, but stay safe against reentry.
        const std::vector<TextSpanDecorationType> pending = _formats;
        // The formats stay pending afterwards, so they also apply to the next typed text until
        // they are toggled off or reset.
        for (const TextSpanDecorationType type : pending) {
            format(type, inserted);
        }
    }
    merge();
    // The value must be stored before convert() runs, because convert() reads _value.text and the
    // inserted range refers to the new text.
    _value = std::move(next);
    // Each text change replaces or clears _lastConversion, so undoConversion() reaches back only
    // to the latest one.
    if (edit.inserted > 0) {
        _lastConversion = convert(inserted, pasted != nullptr);
    } else {
        _lastConversion.clear();
    }
    notifyListeners();
}

// Trims only the inserted part, leaving the text around it alone. Deletions and compositions pass
// unchanged, so the text can be above the cap at times, for instance after load().
ComposerEdit ComposerTextController::limited(ComposerValue& next, ComposerEdit edit) const {
    // A text of at most 2,000 code units cannot hold more than 2,000 characters.
    if (edit.inserted == 0 || composingIsValid(next.composing) ||
        next.text.size() <= kMaxGraphemes) {
        return edit;
    }
    const int count = graphemeCount(next.text);
    if (count <= kMaxGraphemes) {
        return edit;
    }
    const QString insertedText = next.text.mid(edit.start, edit.inserted);
    // The excess is taken from the end of the insertion: 5 characters added to 1,998 make 2,003,
    // so 2 of the 5 are kept. If the text was already over the cap, this can reach 0 and the
    // insertion is dropped.
    const int keep = std::max(0, graphemeCount(insertedText) - (count - kMaxGraphemes));
    const qsizetype kept = composerGraphemePrefixLength(insertedText, keep);
    next.text = next.text.first(edit.start) + insertedText.first(kept) +
                next.text.sliced(edit.start + edit.inserted);
    // The requested caret may lie beyond the cut, so it goes to the end of what was kept.
    next.selection = ComposerSelection::collapsed(edit.start + kept);
    next.composing.reset();
    // apply() moves spans by this length, so it has to match the trimmed text.
    edit.inserted = kept;
    return edit;
}

void ComposerTextController::rebaseSpans(const ComposerEdit& edit) {
    rebaseComposerSpans(_decorations, edit, false);
    rebaseComposerSpans(_links, edit, false);
    // Decorations and links stretch with an edit inside them, but a mention is dropped, so its uid
    // does not stay on altered text.
    rebaseComposerSpans(_mentions, edit, true);
}

void ComposerTextController::rebaseSuppressed(const ComposerEdit& edit) {
    // Suppressed ranges before the edit stay, those after it shift, and those it touches are
    // forgotten, so that address may convert again. Replacing 2 units at 5 with 6 gives a delta of
    // 4: [10, 20) becomes [14, 24) and [6, 9) is dropped.
    const qsizetype delta = edit.inserted - edit.removed;
    std::vector<TextRange> out;
    out.reserve(_suppressedLinks.size());
    for (const TextRange& range : _suppressedLinks) {
        if (range.end <= edit.start) {
            out.push_back(range);
        } else if (range.start >= edit.start + edit.removed) {
            out.push_back({range.start + delta, range.end + delta});
        }
    }
    _suppressedLinks = std::move(out);
}

void ComposerTextController::format(TextSpanDecorationType type, TextRange range) {
    // Monospace excludes other decorations and links: setting it cuts them out of the range, and
    // setting another type cuts monospace out. The new span may overlap one of its own type, so
    // callers must run merge() afterwards.
    if (type == TextSpanDecorationType::monospace) {
        clipComposerSpans(_decorations, range, [](const ComposerDecoration&) { return true; });
        clipComposerSpans(_links, range, [](const ComposerLink&) { return true; });
    } else {
        clipComposerSpans(_decorations, range, [](const ComposerDecoration& decoration) {
            return decoration.type == TextSpanDecorationType::monospace;
        });
    }
    _decorations.push_back({range.start, range.end, type});
}

void ComposerTextController::adopt(const TextSpanEntities& entities, TextRange range) {
    for (const TextSpanEntity& entity : entities) {
        const qsizetype start = std::max<qsizetype>(entity.start, range.start);
        const qsizetype end = std::min<qsizetype>(entity.end, range.end);
        if (end <= start) {
            continue;
        }
        if (const auto* decoration = std::get_if<TextSpanDecoration>(&entity.kind)) {
            // Bot command decorations are not taken over, so such text arrives without that
            // decoration.
            if (decoration->type != TextSpanDecorationType::botCommand) {
                format(decoration->type, {start, end});
            }
        } else if (const auto* link = std::get_if<TextSpanLink>(&entity.kind)) {
            // The new link replaces the covered part of earlier ones, so links do not overlap, and
            // it gets a fresh id.
            clipComposerSpans(_links, {start, end}, [](const ComposerLink&) { return true; });
            _links.push_back({start, end, link->url, _nextLinkId++});
        } else if (const auto* mention = std::get_if<TextSpanMention>(&entity.kind)) {
            _mentions.push_back({start, end, mention->uid});
        }
    }
}

void ComposerTextController::merge() {
    sortComposerSpans(_decorations);
    std::vector<ComposerDecoration> out;
    out.reserve(_decorations.size());
    // Holds, for each type, the index in `out` of its latest span, or -1. The type's numeric value
    // is the index, so it must stay below 6.
    std::array<qsizetype, 6> lastOfType;
    lastOfType.fill(-1);
    for (const ComposerDecoration& decoration : _decorations) {
        qsizetype& last = lastOfType[static_cast<std::size_t>(decoration.type)];
        // Spans of one type that overlap or touch are joined: [0, 3) and [3, 5) become [0, 5),
        // while [0, 3) and [4, 5) stay apart. This needs the sort by start above.
        if (last < 0 || out[last].end < decoration.start) {
            last = static_cast<qsizetype>(out.size());
            out.push_back(decoration);
        } else {
            // The larger end is kept because a span may lie wholly inside the previous one.
            out[last].end = std::max(out[last].end, decoration.end);
        }
    }
    _decorations = std::move(out);
    // Links and mentions are only sorted, not joined, since neighbours can differ in url or uid.
    sortComposerSpans(_links);
    sortComposerSpans(_mentions);
}

std::vector<ComposerLink> ComposerTextController::convert(TextRange inserted, bool pasted) {
    const QString& text = _value.text;
    if (!pasted) {
        const QStringView typed =
            QStringView(text).sliced(inserted.start, inserted.end - inserted.start);
        // Typing inside a word cannot complete an address, so the matcher is not run for it.
        if (std::none_of(typed.begin(), typed.end(), completesComposerLink)) {
            return {};
        }
    }
    QList<UrlMatch> matches;
    try {
        matches = _matcher(text);
    } catch (const std::exception&) {
        // An address the finder could not report is simply not converted.
        return {};
    }
    std::vector<ComposerLink> created;
    for (const UrlMatch& match : matches) {
        // A paste converts any address it overlaps, even one that ends the text. Typing must add
        // the character right after the address: a space after "see a.com" inserts [9, 10), and
        // the match [4, 9) ends at 9, where the space is. Requiring the end to be below
        // inserted.end also keeps text[match.end] within the text.
        if (pasted) {
            if (!composerRangesOverlap(match.start, match.end, inserted.start, inserted.end)) {
                continue;
            }
        } else if (!(inserted.start <= match.end && match.end < inserted.end &&
                     completesComposerLink(text[match.end]))) {
            continue;
        }
        if (!rendersAsLink(match, text)) {
            continue;
        }
        const auto overlaps = [&match](const auto& span) {
            return composerRangesOverlap(match.start, match.end, span.start, span.end);
        };
        // An address yields to an existing link, a mention or monospace text, but not to other
        // decorations. Suppression compares the exact range, so a longer address that starts at
        // the same place still converts.
        if (std::any_of(_links.begin(), _links.end(), overlaps) ||
            std::any_of(_mentions.begin(), _mentions.end(), overlaps) ||
            std::any_of(_decorations.begin(), _decorations.end(),
                        [&overlaps](const ComposerDecoration& decoration) {
                            return decoration.type == TextSpanDecorationType::monospace &&
                                   overlaps(decoration);
                        }) ||
            std::find(_suppressedLinks.begin(), _suppressedLinks.end(),
                      TextRange{match.start, match.end}) != _suppressedLinks.end()) {
            continue;
        }
        const auto url = TextEntities::urlOf(text.mid(match.start, match.end - match.start));
        if (!url) {
            continue;
        }
        // Both lists get a copy with the same id, by which undoConversion() finds the link later.
        ComposerLink link{match.start, match.end, *url, _nextLinkId++};
        _links.push_back(link);
        created.push_back(std::move(link));
    }
    if (!created.empty()) {
        sortComposerSpans(_links);
    }
    return created;
}

void ComposerTextController::changed() {
    // The span operations may append out of order or overlap, so the lists are merged before
    // listeners read them. Clearing the conversion means that undo is no longer offered after such
    // an operation.
    merge();
    _lastConversion.clear();
    notifyListeners();
}

// Leaves _value to the caller and does not restart _nextLinkId, so link ids are not reused from
// one text to the next.
void ComposerTextController::reset() {
    _decorations.clear();
    _links.clear();
    _mentions.clear();
    _suppressedLinks.clear();
    _formats.clear();
    _lastConversion.clear();
}

std::optional<TextRange> ComposerTextController::nonEmptySelection() const {
    const ComposerSelection& selection = _value.selection;
    // A selection reaching past the text counts as none, so callers can use the returned range as
    // offsets into the text.
    if (!selection.isValid() || selection.isCollapsed() || selection.end() > _value.text.size()) {
        return std::nullopt;
    }
    return TextRange{selection.start(), selection.end()};
}

void ComposerTextController::addMentionSpan(qsizetype start, qsizetype end, std::int64_t uid) {
    // A range that does not fit the current text is ignored rather than clamped, so the text has
    // to be set before its mention is added.
    if (start < 0 || end <= start || end > _value.text.size()) {
        return;
    }
    _mentions.push_back({start, end, uid});
    changed();
}

void ComposerTextController::toggleFormat(TextSpanDecorationType type) {
    // Without a selection the type is toggled for the text typed next, with monospace excluding
    // the others as in format(). With one, the type is removed only if it covers the whole
    // selection; a partly bold selection becomes bold throughout.
    const auto selection = nonEmptySelection();
    if (!selection) {
        const auto found = std::find(_formats.begin(), _formats.end(), type);
        if (found != _formats.end()) {
            _formats.erase(found);
        } else {
            if (type == TextSpanDecorationType::monospace) {
                _formats.clear();
            } else {
                std::erase(_formats, TextSpanDecorationType::monospace);
            }
            _formats.push_back(type);
        }
    } else if (isFormatted(type)) {
        clipComposerSpans(_decorations, *selection, [type](const ComposerDecoration& decoration) {
            return decoration.type == type;
        });
    } else {
        format(type, *selection);
    }
    changed();
}

void ComposerTextController::setLink(TextRange range, const QString& url) {
    // The start is clamped first because it is the lower bound for the end. In a text of 10 units,
    // [8, 50) becomes [8, 10), and [20, 30) becomes empty and is ignored.
    range.start = std::clamp<qsizetype>(range.start, 0, _value.text.size());
    range.end = std::clamp<qsizetype>(range.end, range.start, _value.text.size());
    if (range.end <= range.start) {
        return;
    }
    clipComposerSpans(_links, range, [](const ComposerLink&) { return true; });
    _links.push_back({range.start, range.end, url, _nextLinkId++});
    changed();
}

void ComposerTextController::removeLinks() {
    const auto selection = nonEmptySelection();
    if (!selection) {
        return;
    }
    // A link is removed whole even if the selection covers only part of it. Its range is recorded
    // as suppressed, otherwise convert() could turn the same address into a link again.
    std::erase_if(_links, [this, &selection](const ComposerLink& link) {
        if (!composerRangesOverlap(link.start, link.end, selection->start, selection->end)) {
            return false;
        }
        _suppressedLinks.push_back({link.start, link.end});
        return true;
    });
    changed();
}

void ComposerTextController::clearFormats() {
    const auto selection = nonEmptySelection();
    if (!selection) {
        return;
    }
    // Unlike removeLinks(), this cuts links only where they are selected and suppresses nothing.
    // Mentions are left as they are.
    clipComposerSpans(_decorations, *selection, [](const ComposerDecoration&) { return true; });
    clipComposerSpans(_links, *selection, [](const ComposerLink&) { return true; });
    changed();
}

bool ComposerTextController::undoConversion() {
    if (_lastConversion.empty()) {
        return false;
    }
    for (const ComposerLink& converted : _lastConversion) {
        // _lastConversion holds copies, so the live link is looked up by id and its current range
        // is the one suppressed. A link that is already gone is skipped.
        const auto found =
            std::find_if(_links.begin(), _links.end(),
                         [&converted](const auto& link) { return link.id == converted.id; });
        if (found != _links.end()) {
            _suppressedLinks.push_back({found->start, found->end});
            _links.erase(found);
        }
    }
    changed();
    return true;
}

TextSpanEntities ComposerTextController::entities() const {
    // The result is grouped by kind, not sorted as a whole; only within a kind do spans follow
    // their order in the text.
    TextSpanEntities out;
    out.reserve(_decorations.size() + _links.size() + _mentions.size());
    for (const ComposerDecoration& decoration : _decorations) {
        out.push_back(
            TextSpanEntity::decoration(decoration.start, decoration.end, decoration.type));
    }
    for (const ComposerLink& link : _links) {
        out.push_back(TextSpanEntity::link(link.start, link.end, link.url));
    }
    for (const ComposerMention& mention : _mentions) {
        out.push_back(TextSpanEntity::mention(mention.start, mention.end, mention.uid));
    }
    return out;
}

bool ComposerTextController::isFormatted(TextSpanDecorationType type) const {
    const auto selection = nonEmptySelection();
    if (!selection) {
        return std::find(_formats.begin(), _formats.end(), type) != _formats.end();
    }
    // The cursor marks how far the selection is covered without a gap, which works because
    // decorations are sorted by start. For [2, 8) with bold on [0, 5) and [6, 9), it stops at 5
    // and the span at 6 reveals the gap.
    qsizetype cursor = selection->start;
    for (const ComposerDecoration& decoration : _decorations) {
        if (decoration.type != type || !composerRangesOverlap(decoration.start, decoration.end,
                                                              selection->start, selection->end)) {
            continue;
        }
        if (decoration.start > cursor) {
            return false;
        }
        cursor = std::max(cursor, decoration.end);
    }
    return cursor >= selection->end;
}

bool ComposerTextController::selectsMonospace() const {
    // Any overlap is enough here, whereas isFormatted() needs the whole selection covered.
    const auto selection = nonEmptySelection();
    return selection &&
           std::any_of(_decorations.begin(), _decorations.end(), [&selection](const auto& d) {
               return d.type == TextSpanDecorationType::monospace &&
                      composerRangesOverlap(d.start, d.end, selection->start, selection->end);
           });
}

std::optional<ComposerLink> ComposerTextController::selectedLink() const {
    const auto selection = nonEmptySelection();
    if (!selection) {
        return std::nullopt;
    }
    // Links are sorted by start, so the first one in the text wins when several are selected.
    for (const ComposerLink& link : _links) {
        if (composerRangesOverlap(link.start, link.end, selection->start, selection->end)) {
            return link;
        }
    }
    return std::nullopt;
}

std::optional<Rich> ComposerTextController::selectedRich() const {
    const auto selection = nonEmptySelection();
    if (!selection) {
        return std::nullopt;
    }
    TextSpanEntities clipped;
    for (const TextSpanEntity& entity : entities()) {
        if (!composerRangesOverlap(entity.start, entity.end, selection->start, selection->end)) {
            continue;
        }
        const qsizetype start = std::max<qsizetype>(entity.start, selection->start);
        const qsizetype end = std::min<qsizetype>(entity.end, selection->end);
        // Offsets are made relative to the copied text: bold on [2, 6) within the selection [4,
        // 10) becomes [0, 2).
        clipped.push_back(entity.over(start - selection->start, end - selection->start));
    }
    return Rich(_value.text.mid(selection->start, selection->end - selection->start),
                std::move(clipped), QList<UrlMatch>{});
}

EditableSpan ComposerTextController::buildTextSpan(const SpanStyle& style, bool withComposing,
                                                   const QColor& linkColor,
                                                   const QColor& monoFill) const {
    std::optional<TextRange> composing;
    if (withComposing && composingIsValid(_value.composing)) {
        composing = _value.composing;
    }
    // The match list is empty, so the links handed to Rich are those of entities(), and a
    // suppressed address is not passed as one.
    return Rich(_value.text, entities(), QList<UrlMatch>{})
        .editableSpan(composing, linkColor, monoFill, style);
}

} // namespace tovik
