#pragma once

#include <QString>

namespace tovik::db {

// The form in which message bodies are stored for search and in which search terms are compared
// with them: full Unicode case folding, independent of the user's language ("Straße" and
// "STRASSE" both become "strasse"). SQLite's own lower() folds ASCII letters only.
QString foldForSearch(const QString& text);

// `term` as a LIKE pattern that matches it anywhere, with "\" as the escape character, so that
// "%" and "_" in the user's text match only themselves.
QString containsPattern(const QString& term);

} // namespace tovik::db
