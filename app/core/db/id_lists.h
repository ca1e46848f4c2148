#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tovik::db {

// Lists of ids in text form.

// Decimal numbers joined by "," without spaces ("" for none), as text columns keep them.
template <typename Range> QString joinDecimals(const Range& numbers) {
    QString text;
    for (const auto number : numbers) {
        if (!text.isEmpty()) {
            text.append(u',');
        }
        text.append(QString::number(number));
    }
    return text;
}

// The numbers of such a text; "" gives none. A piece that is not a decimal integer throws a
// proto::FormatException naming `column`.
std::vector<std::int64_t> parseDecimals(const QString& text, const char* column);

// A set of ids as one JSON array, to be bound once and read with json_each(?), however many
// ids the set holds.
QString jsonIdArray(const std::vector<std::int64_t>& ids);

} // namespace tovik::db
