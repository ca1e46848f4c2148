/*
 * Decides which link-finder matches are drawn as links and brings addresses to one comparable
 * form. A match goes through a chain of tests on its lower-cased text, and the first that applies
 * settles the answer, so the order of the tests is part of the rule. The comparison works on a
 * copy-free view until the end and keeps the case of everything from the first slash on, because a
 * path may be case-sensitive.
 */
#include "app/models/link_rules.h"

#include "app/models/text_spaces.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace tovik {
namespace {

bool startsWithWebScheme(QStringView lower) {
    return lower.startsWith(u"http://") || lower.startsWith(u"https://");
}

const QRegularExpression& schemePrefix() {
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9+.\\-]*:"));
    return pattern;
}

const QRegularExpression& bareHost() {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9\\-]+(\\.[a-z0-9\\-]+)+$"));
    return pattern;
}

bool isKnownTopLevel(QStringView label) {
    static constexpr std::array<const char16_t*, 12> kNames = {
        u"com", u"net", u"org", u"io", u"app", u"co", u"cn", u"jp", u"dev", u"me", u"info", u"xyz"};
    return std::any_of(kNames.begin(), kNames.end(),
                       [label](const char16_t* name) { return label == QStringView(name); });
}

} // namespace

bool rendersAsLink(const UrlMatch& match, const QString& text) {
    if (match.kind != UrlMatchKind::web) {
        return false;
    }
    // Offsets outside the text are pulled into it, and an end before the start gives an empty
    // part, which fails every test below.
    const qsizetype start = std::clamp<qsizetype>(match.start, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(match.end, start, text.size());
    const QString part = text.mid(start, end - start).toLower();
    if (startsWithWebScheme(part)) {
        return true;
    }
    // Must follow the web scheme test, since this pattern also matches "http:". Dots are allowed
    // before the colon, so "example.com:8080" is refused here too.
    if (schemePrefix().match(part).hasMatch()) {
        return false;
    }
    if (part.startsWith(QLatin1String("www."))) {
        return true;
    }
    qsizetype cut = part.size();
    for (const char16_t stop : {u'/', u'?', u'#', u':'}) {
        const qsizetype at = part.indexOf(QChar(stop));
        if (at >= 0) {
            cut = std::min(cut, at);
        }
    }
    const QString host = part.left(cut);
    if (!bareHost().match(host).hasMatch()) {
        return false;
    }
    // The host pattern guarantees a dot with a label after it: "docs.example.com" is sliced from
    // 13 to "com".
    return isKnownTopLevel(QStringView(host).sliced(host.lastIndexOf(u'.') + 1));
}

QString normalizedAddress(QStringView text) {
    QStringView rest = trimSpaces(text);
    for (const QStringView scheme : {QStringView(u"http://"), QStringView(u"https://")}) {
        if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
            rest = rest.sliced(scheme.size());
            break;
        }
    }
    while (rest.endsWith(u'/')) {
        rest.chop(1);
    }
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0) {
        return rest.toString().toLower();
    }
    return rest.first(slash).toString().toLower() + rest.sliced(slash).toString();
}

bool readsAsAddress(QStringView text, QStringView url) {
    return normalizedAddress(text) == normalizedAddress(url);
}

} // namespace tovik
