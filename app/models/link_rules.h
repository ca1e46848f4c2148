#pragma once

#include "app/core/records/url_match.h"

#include <QString>
#include <QStringView>

namespace tovik {

// Whether a match of the link finder in `text` is shown as a link in message text: web
// addresses only, with an http(s) scheme, a "www." host or a bare host under a well-known
// top-level name; another scheme (or a host followed by a port) is not.
bool rendersAsLink(const UrlMatch& match, const QString& text);

// Whether a link's visible text reads as its address: both the same after trimming, dropping an
// http(s) scheme and trailing slashes, and lower-casing the host part.
bool readsAsAddress(QStringView text, QStringView url);

// The form in which `readsAsAddress` compares.
QString normalizedAddress(QStringView text);

} // namespace tovik
