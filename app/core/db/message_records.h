#pragma once

#include "app/core/records/url_match.h"
#include "shared/proto/messages/common_data.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovik::db {

// A message as read from the account database, with the links that were found in its shown
// text when it was stored. The links travel beside the record because they are no part of the
// wire record; they are absent when the row holds none (a row written before links were kept).
struct StoredMessage {
    proto::Message message;
    std::optional<QList<UrlMatch>> linkSpans;
};

// One hit of the search across all dialogs: the message and the text it was found in.
struct MessageSearchHit {
    StoredMessage message;
    QString preview;
};

// Where the next page of a search inside one dialog starts: strictly below this message in the
// order (timestamp, dialog id, message id), newest first.
struct SearchKey {
    QString dialogId;
    std::int64_t messageId = 0;
    std::int64_t timestamp = 0;

    friend bool operator==(const SearchKey&, const SearchKey&) = default;
};

struct TextSearchPage {
    std::vector<StoredMessage> hits; // at most 50
    std::optional<SearchKey> next;   // absent when no more hits follow
};

} // namespace tovik::db
