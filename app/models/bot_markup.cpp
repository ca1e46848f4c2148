#include "app/models/bot_markup.h"

#include "app/models/counted_text.h"

#include <optional>

namespace tovik {
namespace {

constexpr char16_t kMarkupNameEnd = 0xE006;
constexpr char16_t kMarkupTagEnd = 0xE007;

bool isAsciiDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

// A complete markup mention "@[name\uE006digits\uE007](uid)": the end of its name, its uid's
// digits and its end.
struct MarkupMention {
    qsizetype nameEnd;
    qsizetype uidStart;
    qsizetype uidEnd;
    qsizetype end;
};

// What looking for a mention at one place found: the mention, or where the next one may start.
// Every "@[" before the place where the name's reading stopped reads a name that stops there too
// (the name is everything up to the first U+E006 or "]"), and so fails in the same way.
struct MentionScan {
    std::optional<MarkupMention> mention;
    qsizetype retryFrom;
};

MentionScan markupMentionAt(CountedText& text, qsizetype at) {
    const qsizetype n = text.size();
    if (at + 1 >= n || text[at] != u'@' || text[at + 1] != u'[') {
        return {std::nullopt, at + 1};
    }
    qsizetype i = at + 2;
    while (i < n && text[i] != kMarkupNameEnd && text[i] != u']') {
        ++i;
    }
    const MentionScan failed{std::nullopt, i};
    if (i == at + 2 || i >= n || text[i] != kMarkupNameEnd) {
        return failed;
    }
    const qsizetype nameEnd = i++;
    const qsizetype tagDigits = i;
    while (i < n && isAsciiDigit(text[i])) {
        ++i;
    }
    if (i == tagDigits || i + 2 >= n || text[i] != kMarkupTagEnd || text[i + 1] != u']' ||
        text[i + 2] != u'(') {
        return failed;
    }
    i += 3;
    const qsizetype uidStart = i;
    while (i < n && isAsciiDigit(text[i])) {
        ++i;
    }
    if (i == uidStart || i >= n || text[i] != u')') {
        return failed;
    }
    return {MarkupMention{nameEnd, uidStart, i, i + 1}, i + 1};
}

// Where the next "**" at or after `from` starts; -1 when none does.
qsizetype nextStars(CountedText& text, qsizetype from) {
    for (qsizetype i = from; i + 1 < text.size(); ++i) {
        if (text[i] == u'*' && text[i + 1] == u'*') {
            return i;
        }
    }
    return -1;
}

// Appends the mention as "@name", with its entity when its uid reads as a number.
void appendMention(EntityText& out, QStringView text, qsizetype at, const MarkupMention& mention) {
    const qsizetype start = out.text.size();
    out.text += u'@';
    out.text += text.sliced(at + 2, mention.nameEnd - at - 2);
    bool ok = false;
    const qint64 uid =
        text.sliced(mention.uidStart, mention.uidEnd - mention.uidStart).toLongLong(&ok);
    if (ok) {
        out.entities.push_back(TextSpanEntity::mention(start, out.text.size(), uid));
    }
}

} // namespace

BotMarkup readBotMarkup(QStringView view) {
    CountedText text(view);
    BotMarkup markup;
    EntityText& out = markup.parsed;
    out.text.reserve(view.size());
    const qsizetype n = text.size();
    // No mention starts before this place: the attempts that reached it have failed.
    qsizetype mentionsFrom = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t unit = text[i];
        if (unit == u'@' && i >= mentionsFrom) {
            const MentionScan scan = markupMentionAt(text, i);
            if (scan.mention) {
                appendMention(out, view, i, *scan.mention);
                i = scan.mention->end;
                continue;
            }
            mentionsFrom = scan.retryFrom;
        }
        if (unit == u'*' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = nextStars(text, i + 2);
            if (close >= i + 3) {
                const qsizetype start = out.text.size();
                out.text += view.sliced(i + 2, close - i - 2);
                out.entities.push_back(TextSpanEntity::decoration(start, out.text.size(),
                                                                  TextSpanDecorationType::bold));
                i = close + 2;
                continue;
            }
        }
        out.text += view[i];
        ++i;
    }
    markup.unitsRead = text.reads();
    return markup;
}

} // namespace tovik
