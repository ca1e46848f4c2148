#include "native/vexo/link_scanner.h"

#include "native/vexo/link_characters.h"

#include <algorithm>
#include <array>
#include <string_view>

// The finder walks the UTF-16 text once per kind of link, by hand: a long message is scanned in
// a few microseconds, and every offset is a code unit of the caller's text.

namespace orvane {
namespace {

using namespace link_chars;

constexpr int kMinPhoneDigits = 7;
// The longest number the international plan allows; longer digit runs are ids, not phones.
constexpr int kMaxPhoneDigits = 15;
constexpr qsizetype kMaxLabel = 63;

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

bool isClosing(char16_t u) {
    return u == u')' || u == u']' || u == u'}' || u == 0xFF09;
}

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

class Scanner {
public:
    explicit Scanner(QStringView text) : _s(text.utf16()), _n(text.size()), _text(text) {}

    std::vector<LinkCandidate> findAll() {
        schemeLinks();
        emails();
        wwwHosts();
        bareHosts();
        phones();
        dottedPaths();
        return std::move(_found);
    }

private:
    char16_t at(qsizetype i) const { return i >= 0 && i < _n ? _s[i] : char16_t(0); }

    bool matchesIgnoringCase(qsizetype i, std::string_view lower) const {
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

    qsizetype labelEnd(qsizetype i) const {
        while (i < _n && isLabelChar(_s[i])) {
            ++i;
        }
        return i;
    }

    qsizetype tailEnd(qsizetype i) const {
        while (i < _n && isTailChar(_s[i])) {
            ++i;
        }
        return i;
    }

    // Where a link written in prose ends: before trailing sentence punctuation and before a
    // closing bracket that closes something outside the link ("(see example.com/a)").
    //
    // The brackets of each kind are counted once, when one of them first ends the link, and kept
    // up to date as characters leave its end: linear however many brackets trail.
    qsizetype trimmed(qsizetype start, qsizetype end, qsizetype keepAtLeast) const {
        struct Brackets {
            char16_t closing;
            bool counted = false;
            qsizetype opened = 0;
            qsizetype closed = 0;
        };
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
                Brackets& kind =
                    *std::find_if(kinds.begin(), kinds.end(),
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

    // A host "label.label...tld" from `i`: the end of the top-level label that the longest
    // dotted run allows (letters only, `minTld` to `maxTld` long, not followed by a character of
    // `notAfter`), or -1. `tldStart` receives where that label starts.
    qsizetype domainEnd(qsizetype i, qsizetype maxTld, std::u16string_view notAfter,
                        qsizetype* tldStart = nullptr) const {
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
            if (p == begin || p - begin > kMaxLabel) {
                break;
            }
            labels[count++] = {begin, p};
            if (at(p) != u'.' || !isLabelChar(at(p + 1))) {
                break;
            }
            ++p;
        }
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

    void add(qsizetype start, qsizetype end, LinkKind kind, LinkCandidate::Url url,
             qsizetype from = 0) {
        _found.push_back(LinkCandidate{static_cast<std::int32_t>(start),
                                       static_cast<std::int32_t>(end), kind, url,
                                       static_cast<std::int32_t>(from)});
    }

    // "http://", "https://" or "ftp://" and what follows up to the next space.
    void schemeLinks() {
        qsizetype lastEnd = 0;
        for (qsizetype k = 0; k + 2 < _n; ++k) {
            if (_s[k] != u':' || _s[k + 1] != u'/' || _s[k + 2] != u'/') {
                continue;
            }
            qsizetype start = k;
            while (start > 0 && isAsciiLetter(_s[start - 1])) {
                --start;
            }
            const bool known = (k - start == 4 && matchesIgnoringCase(start, "http")) ||
                               (k - start == 5 && matchesIgnoringCase(start, "https")) ||
                               (k - start == 3 && matchesIgnoringCase(start, "ftp"));
            const char16_t before = at(start - 1);
            if (!known || start < lastEnd || isAsciiAlnum(before) || before == u'+' ||
                before == u'.' || before == u'-') {
                continue;
            }
            const qsizetype end = tailEnd(k + 3);
            if (end == k + 3) {
                continue;
            }
            lastEnd = end;
            const qsizetype kept = trimmed(start, end, k + 4 - start);
            add(start, kept, LinkKind::web, LinkCandidate::Url::lowerScheme, k - start);
            k = end - 1;
        }
    }

    // "local@host.tld", and "mailto:local@host.tld".
    void emails() {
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
            const qsizetype scheme = start - 7;
            const char16_t before = at(scheme - 1);
            if (matchesIgnoringCase(scheme, "mailto:") && !isAsciiAlnum(before) && before != u'+' &&
                before != u'.' && before != u'-') {
                add(scheme, end, LinkKind::email, LinkCandidate::Url::mailto, start);
            }
            k = end - 1;
        }
    }

    // The optional port and path after a host: ":port", then "/", "?" or "#" and what follows.
    qsizetype afterHost(qsizetype end) const {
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

    // "www." and a host, with an optional port and path.
    void wwwHosts() {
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
            const qsizetype end = afterHost(host);
            lastEnd = end;
            const qsizetype kept = trimmed(i, end, host - i);
            add(i, kept, LinkKind::web, LinkCandidate::Url::http);
            i = end - 1;
        }
    }

    // A host under a well-known top-level name, with an optional port and path.
    void bareHosts() {
        qsizetype lastEnd = 0;
        for (qsizetype i = 0; i < _n; ++i) {
            if (!isLabelChar(_s[i]) || i < lastEnd) {
                continue;
            }
            const char16_t before = at(i - 1);
            if (i > 0 && (isLabelChar(before) || before == u'.' || before == u'@' ||
                          before == u'/' || before == u':' || before == u'_')) {
                continue;
            }
            if (const qsizetype word = labelEnd(i); at(word) != u'.') {
                i = word - 1; // a plain word: no host starts inside it
                continue;
            }
            qsizetype tldStart = 0;
            const qsizetype host = domainEnd(i, 24, u"@_", &tldStart);
            if (host < 0 || !isKnownTopLevel(_text.sliced(tldStart, host - tldStart))) {
                continue;
            }
            const qsizetype end = afterHost(host);
            lastEnd = end;
            const qsizetype kept = trimmed(i, end, host - i);
            add(i, kept, LinkKind::web, LinkCandidate::Url::http);
            i = end - 1;
        }
    }

    // Digits in groups, with at most one space, dash or dot between two groups, optionally led
    // by a plus sign and with parentheses around a group; full-width digits count.
    qsizetype phoneEnd(qsizetype p) const {
        auto isPlus = [](char16_t u) { return u == u'+' || u == 0xFF0B; };
        auto isOpen = [](char16_t u) { return u == u'(' || u == 0xFF08; };
        auto isClose = [](char16_t u) { return u == u')' || u == 0xFF09; };
        auto isSeparator = [](char16_t u) {
            return u == u' ' || u == u'-' || u == u'.' || u == 0xA0 || (u >= 0x2010 && u <= 0x2012);
        };
        auto digits = [&](qsizetype q) {
            while (q < _n && isAnyDigit(_s[q])) {
                ++q;
            }
            return q;
        };
        qsizetype q = p;
        if (isPlus(at(q))) {
            q += at(q + 1) == u' ' ? 2 : 1;
        }
        if (isOpen(at(q))) {
            ++q;
        }
        if (!isAnyDigit(at(q))) {
            return -1;
        }
        q = digits(q);
        qsizetype beforeClose = q;
        if (isClose(at(q))) {
            ++q;
        }
        while (true) {
            qsizetype r = q;
            if (isSeparator(at(r))) {
                ++r;
            }
            if (isOpen(at(r))) {
                ++r;
            }
            if (!isAnyDigit(at(r))) {
                break;
            }
            q = digits(r);
            beforeClose = q;
            if (isClose(at(q))) {
                ++q;
            }
        }
        auto freeAfter = [&](qsizetype end) {
            const char16_t after = at(end);
            return !isAsciiAlnum(after) && !isFullWidthDigit(after);
        };
        if (freeAfter(q)) {
            return q;
        }
        // Without a closing parenthesis the number may still end well.
        return q != beforeClose && freeAfter(beforeClose) ? beforeClose : -1;
    }

    void phones() {
        qsizetype lastEnd = 0;
        for (qsizetype i = 0; i < _n; ++i) {
            const char16_t u = _s[i];
            if (i < lastEnd ||
                !(isAnyDigit(u) || u == u'+' || u == 0xFF0B || u == u'(' || u == 0xFF08)) {
                continue;
            }
            const char16_t before = at(i - 1);
            if (i > 0 && (isAsciiAlnum(before) || isFullWidthDigit(before) || before == u'+' ||
                          before == 0xFF0B)) {
                continue;
            }
            const qsizetype end = phoneEnd(i);
            if (end < 0) {
                continue;
            }
            lastEnd = end;
            const qsizetype kept = trimmed(i, end, 1);
            const auto digits = std::count_if(_s + i, _s + kept, isAnyDigit);
            if (digits >= kMinPhoneDigits && digits <= kMaxPhoneDigits) {
                add(i, kept, LinkKind::phone, LinkCandidate::Url::tel);
            }
            i = end - 1;
        }
    }

    // A dotted name followed by a path or query, kept as written up to the next space.
    void dottedPaths() {
        qsizetype lastEnd = 0;
        for (qsizetype i = 0; i < _n; ++i) {
            if (!isLabelChar(_s[i]) || i < lastEnd) {
                continue;
            }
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
            if (dots == 0 || (next != u'/' && next != u'?')) {
                continue;
            }
            const qsizetype end = tailEnd(p + 1);
            lastEnd = end;
            add(i, end, LinkKind::web, LinkCandidate::Url::http);
            i = end - 1;
        }
    }

    const char16_t* _s;
    qsizetype _n;
    QStringView _text;
    std::vector<LinkCandidate> _found;
};
} // namespace

std::vector<LinkCandidate> findLinkCandidates(QStringView text) {
    return Scanner(text).findAll();
}

} // namespace orvane
