/*
 * Converts between id lists and their text forms: comma-separated decimals parsed strictly, and
 * JSON arrays for binding.
 */
#include "app/core/db/id_lists.h"

#include "shared/net/format_exception.h"

#include <QList>
#include <QStringView>

namespace tovik::db {

std::vector<std::int64_t> parseDecimals(const QString& text, const char* column) {
    std::vector<std::int64_t> numbers;
    // Splitting an empty text would give one empty piece, which fails as a number. For the same
    // reason "1,,2" and "4," throw.
    if (text.isEmpty()) {
        return numbers;
    }
    for (const auto piece : QStringView(text).split(u',')) {
        bool ok = false;
        const qlonglong number = piece.toLongLong(&ok, 10);
        if (!ok) {
            throw proto::FormatException(QStringLiteral("%1 holds %2, not a decimal integer")
                                             .arg(QLatin1String(column), piece.toString()));
        }
        numbers.push_back(number);
    }
    return numbers;
}

QString jsonIdArray(const std::vector<std::int64_t>& ids) {
    // {3, 7} becomes [3,7]; no ids give [], still valid JSON.
    return u'[' + joinDecimals(ids) + u']';
}

} // namespace tovik::db
