#include "native/vexo/link_characters.h"
#include "native/vexo/link_scanner.h"

#include <algorithm>
#include <array>

namespace orvane {

using namespace link_chars;

namespace {

// Top-level names under which a bare host ("example.com") counts as an address. File name
// endings that are also country names ("md", "py", "sh", "rs") are left out on purpose.
constexpr std::array<std::string_view, 62> kKnownTopLevel = {
    "ai",     "app",  "at",  "au",  "be", "biz", "blog", "br",   "ca",   "cc",    "ch",
    "club",   "cn",   "co",  "com", "cz", "de",  "dev",  "dk",   "edu",  "es",    "eu",
    "fi",     "fr",   "gov", "hk",  "ie", "in",  "info", "int",  "io",   "it",    "jp",
    "kr",     "live", "me",  "mil", "mo", "mx",  "net",  "news", "nl",   "no",    "nz",
    "online", "org",  "pl",  "pt",  "ru", "se",  "sg",   "shop", "site", "store", "tech",
    "top",    "tv",   "tw",  "uk",  "us", "xyz", "za"};

bool isKnownTopLevel(QStringView label) {
    // Guards the eight-character buffer below; the longest listed name, "online", has six letters,
    // so nothing listed is lost.
    if (label.size() > 8) {
        return false;
    }
    char lower[8];
    for (qsizetype i = 0; i < label.size(); ++i) {
        lower[i] = static_cast<char>(lowerAscii(label[i].unicode()));
    }
    static const auto sorted = [] {
        auto names = kKnownTopLevel;
        std::sort(names.begin(), names.end());
        return names;
    }();
    return std::binary_search(sorted.begin(), sorted.end(),
                              std::string_view(lower, static_cast<std::size_t>(label.size())));
}

} // namespace

void LinkScanner::schemeLinks() {
    qsizetype lastEnd = 0;
    for (qsizetype k = 0; k + 2 < _n; ++k) {
        if (_s[k] != u':' || _s[k + 1] != u'/' || _s[k + 2] != u'/') {
            continue;
        }
        // The scheme is read backwards from the colon: with "see http" before it, `k` is 8 and
        // `start` becomes 4. The length test below then pins the whole word, so "xhttp", five
        // letters but not "https", is refused.
        qsizetype start = k;
        while (start > 0 && isAsciiLetter(_s[start - 1])) {
            --start;
        }
        const bool known = (k - start == 4 && matchesIgnoringCase(start, "http")) ||
                           (k - start == 5 && matchesIgnoringCase(start, "https")) ||
                           (k - start == 3 && matchesIgnoringCase(start, "ftp"));
        const char16_t before = at(start - 1);
        if (!known || start < lastEnd || isAsciiAlnum(before) || before == u'+' || before == u'.' ||
            before == u'-') {
            continue;
        }
        const qsizetype end = tailEnd(k + 3);
        if (end == k + 3) {
            continue;
        }
        lastEnd = end;
        // Trimming must leave the scheme, "://" and one character after it: for "http" the least
        // length is 4 + 4 = 8.
        const qsizetype kept = trimmed(start, end, k + 4 - start);
        add(start, kept, LinkKind::web, LinkCandidate::Url::lowerScheme, k - start);
        k = end - 1;
    }
}

void LinkScanner::emails() {
    qsizetype lastEnd = 0;
    for (qsizetype k = 1; k + 1 < _n; ++k) {
        if (_s[k] != u'@') {
            continue;
        }
        qsizetype start = k;
        while (start > 0 && isLocalPartChar(_s[start - 1])) {
            --start;
        }
        if (start == k || start < lastEnd) {
            continue;
        }
        const qsizetype end = domainEnd(k + 1, kMaxLabel, u"");
        if (end < 0) {
            continue;
        }
        lastEnd = end;
        add(start, end, LinkKind::email, LinkCandidate::Url::mailto, start);
        // Seven is the length of "mailto:". The bare address and the prefixed form are both added,
        // and both pass `start`, where the address itself begins, as `from`.
        const qsizetype scheme = start - 7;
        const char16_t before = at(scheme - 1);
        if (matchesIgnoringCase(scheme, "mailto:") && !isAsciiAlnum(before) && before != u'+' &&
            before != u'.' && before != u'-') {
            add(scheme, end, LinkKind::email, LinkCandidate::Url::mailto, start);
        }
        k = end - 1;
    }
}

void LinkScanner::wwwHosts() {
    qsizetype lastEnd = 0;
    for (qsizetype i = 0; i + 4 < _n; ++i) {
        if (lowerAscii(_s[i]) != u'w' || i < lastEnd || !matchesIgnoringCase(i, "www.")) {
            continue;
        }
        const char16_t before = at(i - 1);
        if (isLabelChar(before) || before == u'.' || before == u'@' || before == u'/') {
            continue;
        }
        const qsizetype host = domainEnd(i + 4, kMaxLabel, u"");
        if (host < 0) {
            continue;
        }
        lastEnd = addHostLink(i, host);
        i = lastEnd - 1;
    }
}

void LinkScanner::bareHosts() {
    qsizetype lastEnd = 0;
    for (qsizetype i = 0; i < _n; ++i) {
        if (!isLabelChar(_s[i]) || i < lastEnd) {
            continue;
        }
        const char16_t before = at(i - 1);
        if (i > 0 && (isLabelChar(before) || before == u'.' || before == u'@' || before == u'/' ||
                      before == u':' || before == u'_')) {
            continue;
        }
        if (const qsizetype word = labelEnd(i); at(word) != u'.') {
            i = word - 1; // a plain word: no host starts inside it
            continue;
        }
        qsizetype tldStart = 0;
        // A name followed by "@" is the local part of an e-mail address, not a host. For
        // "example.com" at 0, `tldStart` is 8 and `host` is 11, which leaves "com" to look up.
        const qsizetype host = domainEnd(i, 24, u"@_", &tldStart);
        if (host < 0 || !isKnownTopLevel(_text.sliced(tldStart, host - tldStart))) {
            continue;
        }
        lastEnd = addHostLink(i, host);
        i = lastEnd - 1;
    }
}

void LinkScanner::dottedPaths() {
    qsizetype lastEnd = 0;
    for (qsizetype i = 0; i < _n; ++i) {
        if (!isLabelChar(_s[i]) || i < lastEnd) {
            continue;
        }
        // A dot in front continues a name only when a label character stands before that dot, so a
        // name may still begin after "..".
        const char16_t before = at(i - 1);
        // Inside a run of name characters only its start can begin the name.
        if (i > 0 && (isAsciiAlnum(before) || before == u'_' || before == u'-' ||
                      (before == u'.' && isLabelChar(at(i - 2))))) {
            continue;
        }
        if (const qsizetype word = labelEnd(i); at(word) != u'.') {
            i = word - 1;
            continue;
        }
        qsizetype p = i;
        int dots = 0;
        while (true) {
            while (p < _n && isLabelChar(_s[p])) {
                ++p;
            }
            if (at(p) != u'.' || !isLabelChar(at(p + 1))) {
                break;
            }
            ++dots;
            ++p;
        }
        const char16_t next = at(p);
        // No list of top-level names is asked here: the slash or question mark is the evidence, so
        // "main.cpp/x" counts with one dot while "main.cpp" alone does not.
        if (dots == 0 || (next != u'/' && next != u'?')) {
            continue;
        }
        // The end does not go through `trimmed`, so punctuation that closes the tail stays in the
        // link.
        const qsizetype end = tailEnd(p + 1);
        lastEnd = end;
        add(i, end, LinkKind::web, LinkCandidate::Url::http);
        i = end - 1;
    }
}

} // namespace orvane
