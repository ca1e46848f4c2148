/*
 * Folds text to a caseless form with ICU and builds LIKE patterns; containsPattern does not fold,
 * so a caseless search has to fold the term before building the pattern.
 */
#include "app/core/db/search_text.h"

#include <stdexcept>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tovik::db {
namespace {

// The pointer casts between QString's units and ICU's rely on this.
static_assert(sizeof(UChar) == sizeof(char16_t));

const UChar* units(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

} // namespace

QString foldForSearch(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // Full folding grows a text by at most three units per unit; most texts keep their length.
    QString folded(text.size(), Qt::Uninitialized);
    // "Straße" has 6 units but folds to 7: the first pass overflows and reports 7, the second
    // fits.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(
            reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
            units(text), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            folded.resize(length);
            continue;
        }
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("case folding failed: ") + u_errorName(status));
        }
        folded.resize(length);
        return folded;
    }
    throw std::runtime_error("case folding did not settle on a length");
}

QString containsPattern(const QString& term) {
    // Backslashes go first, or those added for "%" and "_" would be doubled. "50%" becomes
    // "%50\%%".
    QString escaped = term;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}
} // namespace tovik::db
