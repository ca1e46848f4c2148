#pragma once

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vexo {

// A route pattern that does not compile to a valid regular expression: a programming error in a
// route table.
class PatternError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The captured placeholders of a matched path, by name. Values are texts; a builder converts
// them itself.
using UriMatch = QMap<QString, QString>;

// One compiled path pattern. Placeholders in braces capture parts of the path:
//
//   {name}      one or more ASCII letters, digits, underscores or hyphens
//   {name:#}    one or more decimal digits
//   {name:*}    one or more characters of any kind, "/" included
//   {name:re}   the regular-expression text `re` (made of ".", "*", "+" and "#")
//   {*}         any text, possibly empty, not captured
//   {}          one or more letters, digits, underscores or hyphens, not captured
//
// Literal text is copied into the expression unescaped (route tables only use letters and "/").
// A pattern matches only a whole path, case-sensitively:
//
//   PathMatcher("/m/{chatId}/{messageId:#}").match("/m/G-12/345")
//       -> {chatId: "G-12", messageId: "345"}
class PathMatcher {
public:
    // Throws PatternError when the generated expression is invalid (a name mixing "*" with other
    // characters, a name used twice, or kind text that is no valid expression).
    explicit PathMatcher(QString pattern);

    const QString& pattern() const { return _pattern; }
    const QRegularExpression& pathTemplate() const { return _pathTemplate; }
    // The captured names in the order in which they appear in the pattern.
    const QStringList& names() const { return _names; }

    // The captures, one per name, when `path` matches in full; nothing otherwise.
    std::optional<UriMatch> match(const QString& path) const;

    // The compiled expression, " => (", the names joined by ",", then ")".
    QString toString() const;

private:
    QString _pattern;
    QRegularExpression _pathTemplate;
    QStringList _names;
};

} // namespace vexo
