/*
 * Describes the change between two texts as one replaced span and carries text ranges across it.
 * between yields the start, the removed length and the inserted length, using the caret where it
 * can and a common prefix and suffix otherwise. rebased then maps a range of the old text to the
 * new one, or drops it.
 */
#include "app/models/composer/composer_text_controller.h"

#include <algorithm>

namespace tovik {

ComposerEdit ComposerEdit::between(const QString& oldText, const ComposerValue& next) {
    const QString& newText = next.text;
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    const ComposerSelection& caret = next.selection;
    // The caret settles what a plain diff cannot: for "aa" to "aaa" with the caret at 1 the
    // insertion is at 0, while the diff would put it at 2.
    if (caret.isValid() && caret.isCollapsed() && oldLength != newLength) {
        const qsizetype delta = newLength - oldLength;
        ComposerEdit edit = delta > 0 ? ComposerEdit{caret.base - delta, 0, delta}
                                      : ComposerEdit{caret.base, -delta, 0};
        const qsizetype oldAfter = edit.start + edit.removed;
        const bool inBounds =
            edit.start >= 0 && oldAfter <= oldLength && edit.start + edit.inserted <= newLength;
        // A boundary inside a surrogate pair of the old text falls back to the diff, which
        // reports the whole pair as changed.
        const bool splitsPair =
            inBounds &&
            ((edit.start > 0 && edit.start < oldLength &&
              oldText[edit.start - 1].isHighSurrogate() && oldText[edit.start].isLowSurrogate()) ||
             (oldAfter > 0 && oldAfter < oldLength && oldText[oldAfter - 1].isHighSurrogate() &&
              oldText[oldAfter].isLowSurrogate()));
        // The bounds are tested first because first and sliced need valid positions. Replacing "b"
        // in "abc" by "XY" fails the prefix test, and the diff gives start 1, removed 1, inserted
        // 2.
        if (inBounds && !splitsPair &&
            QStringView(oldText).first(edit.start) == QStringView(newText).first(edit.start) &&
            QStringView(oldText).sliced(oldAfter) ==
                QStringView(newText).sliced(edit.start + edit.inserted)) {
            return edit;
        }
    }
    const qsizetype shorter = std::min(oldLength, newLength);
    qsizetype prefix = 0;
    while (prefix < shorter && oldText[prefix] == newText[prefix]) {
        ++prefix;
    }
    if (prefix > 0 && oldText[prefix - 1].isHighSurrogate()) {
        --prefix;
    }
    qsizetype suffix = 0;
    // Keeps the suffix from overlapping the prefix: "aa" to "a" has prefix 1 and no room left, so
    // one character is removed at 1.
    const qsizetype suffixRoom = shorter - prefix;
    while (suffix < suffixRoom &&
           oldText[oldLength - 1 - suffix] == newText[newLength - 1 - suffix]) {
        ++suffix;
    }
    if (suffix > 0 && oldText[oldLength - suffix].isLowSurrogate()) {
        --suffix;
    }
    return {prefix, oldLength - prefix - suffix, newLength - prefix - suffix};
}

std::optional<TextRange> ComposerEdit::rebased(qsizetype a, qsizetype b, bool dropTouched) const {
    const qsizetype removedEnd = start + removed;
    const qsizetype delta = inserted - removed;
    // Text inserted exactly at the end of a range does not join it; by the next test, text
    // inserted at its start pushes it along.
    if (start >= b) {
        return TextRange{a, b};
    }
    if (a >= removedEnd) {
        return TextRange{a + delta, b + delta};
    }
    if (dropTouched) {
        return std::nullopt;
    }
    if (a < start) {
        // Range 2 to 6 with 3 to 5 replaced by three characters becomes 2 to 7. When the removal
        // reaches the range's end or beyond, the range ends after the inserted text.
        return TextRange{a, removedEnd < b ? b + delta : start + inserted};
    }
    if (a == start && b >= removedEnd) {
        return TextRange{a, b + delta};
    }
    if (removedEnd >= b) {
        return std::nullopt;
    }
    // The edit took the head of the range, so only the tail survives: 4 to 8 with 2 to 6 replaced
    // by one character becomes 3 to 5.
    return TextRange{start + inserted, b + delta};
}

} // namespace tovik
