/*
 * Decodes stored content bytes and checks which kind of content they hold; a text message without
 * characters gives an empty string, not nullopt.
 */
#include "app/core/db/account_schema.h"
#include "app/core/records/record_extensions.h"

namespace tovik::db {

std::optional<QString> textOfContent(const QByteArray& content) {
    const auto decoded = proto::contentOf(content);
    if (!decoded) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<proto::ContentContentText>(&decoded->content())) {
        return text->text.text();
    }
    return std::nullopt;
}

} // namespace tovik::db
