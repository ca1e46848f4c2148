#pragma once

#include "app/core/records/url_match.h"

#include <QByteArray>
#include <QList>

namespace tovik {

// The compact byte form in which the links found in a stored message travel beside it, so that
// the link matcher runs once per stored message instead of once per painted bubble.
//
// Layout: a varint count, then per entry the varints start and end, one kind byte, a varint
// byte length and the address in UTF-8. Varints are unsigned base-128, least significant group
// first. At most kMaxEntries entries are kept.
class UrlSpans {
public:
    static constexpr int kMaxEntries = 64;

    static QByteArray encode(const QList<UrlMatch>& matches);
    // Never fails: a damaged input yields the entries completed before the damage.
    static QList<UrlMatch> decode(const QByteArray& bytes);
};

} // namespace tovik
