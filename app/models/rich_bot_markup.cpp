// The markup that bots write: "**bold**" and mentions written as "@[name](uid)" with the name's
// and the tag's ends marked, read into plain text with entities.
#include "app/models/rich.h"

namespace tovik {
namespace {

constexpr char16_t kMarkupNameEnd = 0xE006;
constexpr char16_t kMarkupTagEnd = 0xE007;

// Accepts ASCII digits alone, so digits of other scripts end a number.
bool isAsciiDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

// The end of a complete markup mention "@[name\uE006digits\uE007](uid)" that starts at `at`,
// with the end of the name and the uid's digits; nothing when none starts there.
struct MarkupMention {
    // Offsets into the source text. `nameEnd` and `uidEnd` are exclusive, and `end` is one past
    // the closing parenthesis, where reading resumes.
    qsizetype nameEnd;
    qsizetype uidStart;
    qsizetype uidEnd;
    qsizetype end;
};

std::optional<MarkupMention> markupMentionAt(const QString& text, qsizetype at) {
    const qsizetype n = text.size();
    if (at + 1 >= n || text[at] != u'@' || text[at + 1] != u'[') {
        return std::nullopt;
    }
    qsizetype i = at + 2;
    // Stopping at "]" as well rejects "@[name](5)", which lacks the name's end mark, without
    // scanning the rest of the text.
    while (i < n && text[i] != kMarkupNameEnd && text[i] != u']') {
        ++i;
    }
    if (i == at + 2 || i >= n || text[i] != kMarkupNameEnd) {
        return std::nullopt;
    }
    const qsizetype nameEnd = i++;
    const qsizetype tagDigits = i;
    while (i < n && isAsciiDigit(text[i].unicode())) {
        ++i;
    }
    // The bound on i + 2 covers the reads of the next two units as well as this one.
    if (i == tagDigits || i + 2 >= n || text[i] != kMarkupTagEnd || text[i + 1] != u']' ||
        text[i + 2] != u'(') {
        return std::nullopt;
    }
    i += 3;
    const qsizetype uidStart = i;
    while (i < n && isAsciiDigit(text[i].unicode())) {
        ++i;
    }
    if (i == uidStart || i >= n || text[i] != u')') {
        return std::nullopt;
    }
    return MarkupMention{nameEnd, uidStart, i, i + 1};
}

} // namespace

// Makes one pass that copies plain units and rewrites markup as it meets it. Entity offsets are
// taken from the growing output, so they fit the rewritten text and not the source.
EntityText Rich::parseBotMarkup(const QString& text) {
    EntityText out;
    out.text.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (const auto mention = markupMentionAt(text, i)) {
            const qsizetype start = out.text.size();
            out.text += u'@';
            out.text += QStringView(text).sliced(i + 2, mention->nameEnd - i - 2);
            bool ok = false;
            const qint64 uid = QStringView(text)
                                   .sliced(mention->uidStart, mention->uidEnd - mention->uidStart)
                                   .toLongLong(&ok);
            // A uid too large for 64 bits fails to convert; the "@name" text then stays, without
            // an entity.
            if (ok) {
                out.entities.push_back(TextSpanEntity::mention(start, out.text.size(), uid));
            }
            i = mention->end;
            continue;
        }
        if (text[i] == u'*' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QLatin1String("**"), i + 2);
            // At least one unit must stand between the pairs. "**a**" closes at 3 and becomes bold
            // "a"; "****" finds its close at 2, so its stars are copied one by one. A missing
            // close gives -1 and fails the same test.
            if (close >= i + 3) {
                const qsizetype start = out.text.size();
                out.text += QStringView(text).sliced(i + 2, close - i - 2);
                out.entities.push_back(TextSpanEntity::decoration(start, out.text.size(),
                                                                  TextSpanDecorationType::bold));
                i = close + 2;
                continue;
            }
        }
        out.text += text[i];
        ++i;
    }
    return out;
}

} // namespace tovik
