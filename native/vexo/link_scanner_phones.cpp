/*
 * Finds phone numbers by shape first and by digit count second. `phones` picks a character that
 * may open a number, `phoneEnd` reads digit groups from it as far as they go, and the range is
 * then trimmed and kept when it holds 7 to 15 digits. Full-width digits, plus signs and
 * parentheses are read like the ASCII ones.
 */
#include "native/vexo/link_characters.h"
#include "native/vexo/link_scanner.h"

#include <algorithm>

namespace orvane {

using namespace link_chars;

namespace {

constexpr int kMinPhoneDigits = 7;
// The longest number the international plan allows; longer digit runs are ids, not phones.
constexpr int kMaxPhoneDigits = 15;

} // namespace

qsizetype LinkScanner::phoneEnd(qsizetype p) const {
    auto isPlus = [](char16_t u) { return u == u'+' || u == 0xFF0B; };
    auto isOpen = [](char16_t u) { return u == u'(' || u == 0xFF08; };
    auto isClose = [](char16_t u) { return u == u')' || u == 0xFF09; };
    auto isSeparator = [](char16_t u) {
        return u == u' ' || u == u'-' || u == u'.' || u == 0xA0 || (u >= 0x2010 && u <= 0x2012);
    };
    auto digits = [&](qsizetype q) {
        while (q < _n && isAnyDigit(_s[q])) {
            ++q;
        }
        return q;
    };
    qsizetype q = p;
    if (isPlus(at(q))) {
        q += at(q + 1) == u' ' ? 2 : 1;
    }
    if (isOpen(at(q))) {
        ++q;
    }
    if (!isAnyDigit(at(q))) {
        return -1;
    }
    q = digits(q);
    // Where the number would end without the closing parenthesis that may follow; equal to `q`
    // when there is none.
    qsizetype beforeClose = q;
    if (isClose(at(q))) {
        ++q;
    }
    while (true) {
        qsizetype r = q;
        if (isSeparator(at(r))) {
            ++r;
        }
        if (isOpen(at(r))) {
            ++r;
        }
        // `q` moves on only once a digit is found, so a separator or opening parenthesis with no
        // group after it stays outside the number.
        if (!isAnyDigit(at(r))) {
            break;
        }
        q = digits(r);
        beforeClose = q;
        if (isClose(at(q))) {
            ++q;
        }
    }
    auto freeAfter = [&](qsizetype end) {
        const char16_t after = at(end);
        return !isAsciiAlnum(after) && !isFullWidthDigit(after);
    };
    // In "555(1234)x" `q` is 9 and a letter follows, so the end falls back to 8, before the
    // parenthesis.
    if (freeAfter(q)) {
        return q;
    }
    // Without a closing parenthesis the number may still end well.
    return q != beforeClose && freeAfter(beforeClose) ? beforeClose : -1;
}

void LinkScanner::phones() {
    qsizetype lastEnd = 0;
    for (qsizetype i = 0; i < _n; ++i) {
        const char16_t u = _s[i];
        if (i < lastEnd ||
            !(isAnyDigit(u) || u == u'+' || u == 0xFF0B || u == u'(' || u == 0xFF08)) {
            continue;
        }
        const char16_t before = at(i - 1);
        if (i > 0 && (isAsciiAlnum(before) || isFullWidthDigit(before) || before == u'+' ||
                      before == 0xFF0B)) {
            continue;
        }
        const qsizetype end = phoneEnd(i);
        if (end < 0) {
            continue;
        }
        // Set before the digits are counted, so a run of 16 digits is skipped whole and not
        // offered again as a shorter number.
        lastEnd = end;
        const qsizetype kept = trimmed(i, end, 1);
        const auto digits = std::count_if(_s + i, _s + kept, isAnyDigit);
        if (digits >= kMinPhoneDigits && digits <= kMaxPhoneDigits) {
            add(i, kept, LinkKind::phone, LinkCandidate::Url::tel);
        }
        i = end - 1;
    }
}

} // namespace orvane
