/*
 * Scans a text for link candidates and records their offsets and URL form, without building URLs.
 * Each pass covers one kind of link, and the candidates gather in one shared list, where they may
 * overlap. The helpers follow a common path: find where the host ends, extend over port and tail,
 * then trim what belongs to the surrounding sentence. Offsets are half-open, so an end is the
 * first unit outside the link.
 */
#include "native/vexo/link_scanner.h"

#include "native/vexo/link_characters.h"

#include <algorithm>
#include <array>

// The finder walks the UTF-16 text once per kind of link, by hand: a long message is scanned in
// a few microseconds, and every offset is a code unit of the caller's text.

namespace orvane {

using namespace link_chars;

namespace {

bool isClosing(char16_t u) {
    return u == u')' || u == u']' || u == u'}' || u == 0xFF09;
}

// Call it only with a closing bracket: anything unrecognised is answered with the full-width
// opener.
char16_t openerOf(char16_t u) {
    switch (u) {
    case u')':
        return u'(';
    case u']':
        return u'[';
    case u'}':
        return u'{';
    default:
        return 0xFF08;
    }
}

} // namespace

// The order of passes matters to a later stable sort, which keeps it among equal candidates. The
// list is moved out, so use a scanner for one call.
std::vector<LinkCandidate> LinkScanner::findAll() {
    schemeLinks();
    emails();
    wwwHosts();
    bareHosts();
    phones();
    dottedPaths();
    return std::move(_found);
}

// Only the text is folded, so the pattern must already be lower case. A pattern that would run
// past the end does not match.
bool LinkScanner::matchesIgnoringCase(qsizetype i, std::string_view lower) const {
    if (i < 0 || i + static_cast<qsizetype>(lower.size()) > _n) {
        return false;
    }
    for (std::size_t k = 0; k < lower.size(); ++k) {
        if (lowerAscii(_s[i + static_cast<qsizetype>(k)]) != lower[k]) {
            return false;
        }
    }
    return true;
}

qsizetype LinkScanner::labelEnd(qsizetype i) const {
    while (i < _n && isLabelChar(_s[i])) {
        ++i;
    }
    return i;
}

qsizetype LinkScanner::tailEnd(qsizetype i) const {
    while (i < _n && isTailChar(_s[i])) {
        ++i;
    }
    return i;
}

// Drops trailing punctuation and unmatched closing brackets, but never goes below keepAtLeast
// units. For "x/c_(d))." the dot goes first, then one bracket because 2 closings face 1 opening,
// and "x/c_(d)" stays as balanced.
qsizetype LinkScanner::trimmed(qsizetype start, qsizetype end, qsizetype keepAtLeast) const {
    struct Brackets {
        char16_t closing;
        bool counted = false;
        qsizetype opened = 0;
        qsizetype closed = 0;
    };
    // Each bracket kind is counted at most once, on first need, and then adjusted as units are
    // dropped. Recounting for every bracket would make a long run of them quadratic.
    std::array<Brackets, 4> kinds{{{u')'}, {u']'}, {u'}'}, {char16_t(0xFF09)}}};
    const auto leaves = [&](char16_t u) {
        for (Brackets& kind : kinds) {
            if (kind.counted && u == kind.closing) {
                --kind.closed;
            } else if (kind.counted && u == openerOf(kind.closing)) {
                --kind.opened;
            }
        }
    };
    while (end - start > keepAtLeast) {
        const char16_t last = _s[end - 1];
        if (std::u16string_view(u".,;:!?'\"").find(last) != std::u16string_view::npos) {
            --end;
            continue;
        }
        if (isClosing(last)) {
            Brackets& kind = *std::find_if(kinds.begin(), kinds.end(),
                                           [last](const Brackets& b) { return b.closing == last; });
            if (!kind.counted) {
                const char16_t opening = openerOf(last);
                for (qsizetype i = start; i < end; ++i) {
                    kind.opened += _s[i] == opening ? 1 : 0;
                    kind.closed += _s[i] == last ? 1 : 0;
                }
                kind.counted = true;
            }
            if (kind.opened < kind.closed) {
                leaves(last);
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

// Collects dotted labels, then walks back from the last to find one that can end the host. In
// "mail.example.c0m" the digit rules out "c0m", so the host ends after "example", provided maxTld
// is at least 7 and notAfter does not hold a dot. The answer is -1 when no label fits, and
// tldStart is then left untouched.
qsizetype LinkScanner::domainEnd(qsizetype i, qsizetype maxTld, std::u16string_view notAfter,
                                 qsizetype* tldStart) const {
    struct Label {
        qsizetype start, end;
    };
    Label labels[128];
    int count = 0;
    qsizetype p = i;
    while (count < 128) {
        const qsizetype begin = p;
        while (p < _n && isLabelChar(_s[p])) {
            ++p;
        }
        // An empty or overlong label ends the collecting, yet the labels before it can still form
        // a host.
        if (p == begin || p - begin > kMaxLabel) {
            break;
        }
        labels[count++] = {begin, p};
        // A dot is taken only when another label follows, so a full stop after the host stays
        // outside.
        if (at(p) != u'.' || !isLabelChar(at(p + 1))) {
            break;
        }
        ++p;
    }
    // Stops at 1 because the first label cannot be the top-level name; a host needs at least one
    // dot.
    for (int m = count - 1; m >= 1; --m) {
        const Label& tld = labels[m];
        const qsizetype length = tld.end - tld.start;
        const bool letters = std::all_of(_s + tld.start, _s + tld.end, isAsciiLetter);
        const char16_t after = at(tld.end);
        const bool freeAfter =
            !isLabelChar(after) && notAfter.find(after) == std::u16string_view::npos;
        if (letters && length >= 2 && length <= maxTld && freeAfter) {
            if (tldStart) {
                *tldStart = tld.start;
            }
            return tld.end;
        }
    }
    return -1;
}

// Offsets are narrowed to 32 bits, so the text must not be longer than those can count.
void LinkScanner::add(qsizetype start, qsizetype end, LinkKind kind, LinkCandidate::Url url,
                      qsizetype from) {
    _found.push_back(LinkCandidate{static_cast<std::int32_t>(start), static_cast<std::int32_t>(end),
                                   kind, url, static_cast<std::int32_t>(from)});
}

// A colon counts only with a digit behind it, and at most five digits are taken: ":8080/a" is
// included whole, while ":123456" stops after the 5.
qsizetype LinkScanner::afterHost(qsizetype end) const {
    if (at(end) == u':' && isAsciiDigit(at(end + 1))) {
        qsizetype p = end + 1;
        while (p < _n && p - end <= 5 && isAsciiDigit(_s[p])) {
            ++p;
        }
        end = p;
    }
    const char16_t next = at(end);
    if (next == u'/' || next == u'?' || next == u'#') {
        end = tailEnd(end + 1);
    }
    return end;
}

// The stored link is trimmed, with the host itself protected, but the untrimmed end is returned.
qsizetype LinkScanner::addHostLink(qsizetype start, qsizetype host) {
    const qsizetype end = afterHost(host);
    add(start, trimmed(start, end, host - start), LinkKind::web, LinkCandidate::Url::http);
    return end;
}

} // namespace orvane
