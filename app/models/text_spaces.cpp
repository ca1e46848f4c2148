/*
 * Trims message text at either end by moving indexes over the view, so the result still points
 * into the caller's characters and copies nothing.
 */
#include "app/models/text_spaces.h"

namespace tovik {

qsizetype leadingSpaces(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && isTrimSpace(text[i].unicode())) {
        ++i;
    }
    return i;
}

QStringView trimSpaces(QStringView text) {
    const qsizetype start = leadingSpaces(text);
    qsizetype end = text.size();
    while (end > start && isTrimSpace(text[end - 1].unicode())) {
        --end;
    }
    return text.sliced(start, end - start);
}

} // namespace tovik
