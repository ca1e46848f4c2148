#include "app/core/db/account_schema.h"

namespace tovik::db {

// Reads the text case of a stored message content. The protocol record decoder is not part of
// the build yet, so no content is recognised: the search-body migration leaves rows NULL.
std::optional<QString> textOfContent(const QByteArray&) {
    return std::nullopt;
}

} // namespace tovik::db
