#include "app/models/custom_scheme_links.h"

#include "app/models/char_classes.h"
#include "app/models/counted_text.h"

namespace tovik {
namespace {

bool isAsciiLetter(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isSchemeChar(char16_t u) {
    return isAsciiWord(u) ? u != u'_' : (u == u'+' || u == u'.' || u == u'-');
}

bool isTrailingPunctuation(char16_t u) {
    return u == u'.' || u == u',' || u == u';' || u == u':' || u == u'!' || u == u'?' ||
           u == u')' || u == u']' || u == u'}';
}

// What a scan that starts at `start` read: the end of the link that starts there, or, when none
// does, where the next one may start. A failed scan skips the scheme characters it read: a letter
// among them starts a run that ends where this one ended, and so fails in the same way.
struct Scan {
    bool found;
    qsizetype end;
};

Scan scanAt(CountedText& text, qsizetype start) {
    const qsizetype n = text.size();
    if (!isAsciiLetter(text[start]) || (start > 0 && isAsciiWord(text[start - 1]))) {
        return {false, start + 1};
    }
    qsizetype i = start + 1;
    while (i < n && isSchemeChar(text[i])) {
        ++i;
    }
    if (i + 3 >= n || text[i] != u':' || text[i + 1] != u'/' || text[i + 2] != u'/' ||
        isPatternSpace(text[i + 3])) {
        return {false, i};
    }
    i += 3;
    while (i < n && !isPatternSpace(text[i])) {
        ++i;
    }
    return {true, i};
}

} // namespace

CustomSchemeLinks findCustomSchemeLinks(QStringView view) {
    CountedText text(view);
    CustomSchemeLinks found;
    qsizetype at = 0;
    while (at < text.size()) {
        const Scan scan = scanAt(text, at);
        if (!scan.found) {
            at = scan.end;
            continue;
        }
        const qsizetype end = scan.end;
        qsizetype kept = end;
        while (kept > at && isTrailingPunctuation(text[kept - 1])) {
            --kept;
        }
        if (kept - at >= 4) {
            found.links.append(UrlMatch{static_cast<int>(at), static_cast<int>(kept),
                                        view.sliced(at, kept - at).toString(), UrlMatchKind::web});
        }
        at = end;
    }
    found.unitsRead = text.reads();
    return found;
}

} // namespace tovik
