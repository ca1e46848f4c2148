#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tovik::db {

// Lists of integers kept in one text column: decimal numbers joined by "," without spaces
// ("" for none).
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

} // namespace tovik::db
