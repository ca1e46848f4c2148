#pragma once

#include "app/core/records/url_match.h"

#include <QList>
#include <QStringView>

namespace tovik {

// What a scan for links of any scheme found, and what it cost.
struct CustomSchemeLinks {
    // Left to right, without overlaps; each a web link whose address is its own text.
    QList<UrlMatch> links;
    // How many code units the scan looked at, every look counted: the work a text costs.
    qsizetype unitsRead = 0;
};

// Links of schemes that the host's finder does not know ("tovik://chat/1", "tg://resolve"): the
// matches of "\b[a-zA-Z][a-zA-Z0-9+.\-]*://\S+" (ASCII word characters, "\S" as a regular
// expression without Unicode mode reads it), each without the punctuation that closes a sentence
// after it, kept when four code units or more remain.
CustomSchemeLinks findCustomSchemeLinks(QStringView text);

} // namespace tovik
