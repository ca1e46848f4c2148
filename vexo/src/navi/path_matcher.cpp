/*
 * Turns a route pattern into one regular expression at construction and runs it against paths
 * afterwards. The constructor walks the brace placeholders from left to right, copies the text
 * between them and records each named group in _names. match reads the captures back by those
 * names, so the expression and the list must stay in step.
 */
#include "vexo/src/navi/path_matcher.h"

namespace vexo {

namespace {

const QRegularExpression& placeholderExpression() {
    // The braces are literal: an opening brace, a field of pieces "*", a word and a kind
    // (":" followed by ".", "*", "+" or "#"), a closing brace.
    static const QRegularExpression expression(
        QStringLiteral(R"(\{(?<field>([*]|(\w+)?(:[.*+#]+)?)+)\})"));
    return expression;
}

// Only a kind that is exactly "*" or "#" is shorthand; other text goes in verbatim, so ".*" also
// admits an empty value.
QString valueExpression(const QString& kind) {
    if (kind.isEmpty()) {
        return QStringLiteral(R"(([-_]|\w)+)");
    }
    if (kind == QLatin1String("*")) {
        return QStringLiteral(".+");
    }
    if (kind == QLatin1String("#")) {
        return QStringLiteral(R"(\d+)");
    }
    return kind;
}

} // namespace

// For example, "/m/{id:#}" becomes "/m/(?<id>\d+)$": "/m/" is copied, the field splits at its
// first colon into "id" and "#", and the remaining text is empty.
PathMatcher::PathMatcher(QString pattern) : _pattern(std::move(pattern)) {
    QString expression;
    qsizetype copied = 0;
    auto placeholders = placeholderExpression().globalMatch(_pattern);
    while (placeholders.hasNext()) {
        const auto placeholder = placeholders.next();
        expression += _pattern.mid(copied, placeholder.capturedStart() - copied);
        copied = placeholder.capturedEnd();

        const QString field = placeholder.captured(QStringLiteral("field"));
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? field : field.left(colon);
        const QString kind = colon < 0 ? QString() : field.mid(colon + 1);
        const QString value = valueExpression(kind);

        if (name == QLatin1String("*")) {
            expression += QStringLiteral(".*");
        } else if (name.isEmpty()) {
            expression += value;
        } else {
            _names.append(name);
            expression +=
                QStringLiteral("(?<") + name + QLatin1Char('>') + value + QLatin1Char(')');
        }
    }
    expression += _pattern.mid(copied);
    expression += QLatin1Char('$');

    _pathTemplate = QRegularExpression(expression);
    if (!_pathTemplate.isValid()) {
        throw PatternError(QStringLiteral("invalid route pattern \"%1\": %2 at offset %3")
                               .arg(_pattern, _pathTemplate.errorString())
                               .arg(_pathTemplate.patternErrorOffset())
                               .toStdString());
    }
}

std::optional<UriMatch> PathMatcher::match(const QString& path) const {
    const auto found = _pathTemplate.match(path);
    // The search may start anywhere, and "$" also matches before a final line break, so both start
    // and length are checked: for "/m/{id:#}", "x/m/7" fails, and so does "/m/7" followed by a
    // line break.
    if (!found.hasMatch() || found.capturedStart() != 0 || found.capturedLength() != path.size()) {
        return std::nullopt;
    }
    UriMatch captures;
    for (const auto& name : _names) {
        captures.insert(name, found.captured(name));
    }
    return captures;
}

QString PathMatcher::toString() const {
    return _pathTemplate.pattern() + QStringLiteral(" => (") + _names.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

} // namespace vexo
