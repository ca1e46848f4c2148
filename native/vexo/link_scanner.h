#pragma once

#include "native/vexo/link_candidate.h"

#include <QStringView>

#include <string_view>
#include <vector>

namespace orvane {

// Finds every link of each kind in a text, kind by kind, overlapping ones included; trailing
// sentence punctuation and closing brackets that close something outside a link are left out of
// it. The web and e-mail forms are found in link_scanner_addresses.cpp, phone numbers in
// link_scanner_phones.cpp; what they share is here.
class LinkScanner {
public:
    explicit LinkScanner(QStringView text) : _s(text.utf16()), _n(text.size()), _text(text) {}

    std::vector<LinkCandidate> findAll();

private:
    static constexpr qsizetype kMaxLabel = 63;

    char16_t at(qsizetype i) const { return i >= 0 && i < _n ? _s[i] : char16_t(0); }
    bool matchesIgnoringCase(qsizetype i, std::string_view lower) const;
    qsizetype labelEnd(qsizetype i) const;
    qsizetype tailEnd(qsizetype i) const;
    // Where a link written in prose ends: before trailing sentence punctuation and before a
    // closing bracket that closes something outside the link ("(see example.com/a)").
    //
    // The brackets of each kind are counted once, when one of them first ends the link, and kept
    // up to date as characters leave its end: linear however many brackets trail.
    qsizetype trimmed(qsizetype start, qsizetype end, qsizetype keepAtLeast) const;
    // A host "label.label...tld" from `i`: the end of the top-level label that the longest
    // dotted run allows (letters only, `minTld` to `maxTld` long, not followed by a character of
    // `notAfter`), or -1. `tldStart` receives where that label starts.
    qsizetype domainEnd(qsizetype i, qsizetype maxTld, std::u16string_view notAfter,
                        qsizetype* tldStart = nullptr) const;
    void add(qsizetype start, qsizetype end, LinkKind kind, LinkCandidate::Url url,
             qsizetype from = 0);
    // The optional port and path after a host: ":port", then "/", "?" or "#" and what follows.
    qsizetype afterHost(qsizetype end) const;
    // Adds the web address from `start` over the host ending at `host`, with its port and path;
    // where what it read ends.
    qsizetype addHostLink(qsizetype start, qsizetype host);

    // "http://", "https://" or "ftp://" and what follows up to the next space.
    void schemeLinks();
    // "local@host.tld", and "mailto:local@host.tld".
    void emails();
    // "www." and a host, with an optional port and path.
    void wwwHosts();
    // A host under a well-known top-level name, with an optional port and path.
    void bareHosts();
    // A dotted name followed by a path or query, kept as written up to the next space.
    void dottedPaths();

    // Digits in groups, with at most one space, dash or dot between two groups, optionally led
    // by a plus sign and with parentheses around a group; full-width digits count.
    qsizetype phoneEnd(qsizetype p) const;
    void phones();

    const char16_t* _s;
    qsizetype _n;
    QStringView _text;
    std::vector<LinkCandidate> _found;
};

} // namespace orvane
