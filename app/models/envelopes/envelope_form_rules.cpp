/*
 * Judges what is typed into the envelope form at two strengths: loose patterns decide on each
 * edit, so half-typed text passes, and the strict conversion in envelopeCents decides what counts
 * as an amount. Validity rests on the strict side, together with a limit such as
 * envelopeShareLimit gives.
 */
#include "app/models/envelopes/envelope_form_rules.h"

#include "app/models/envelope.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tovik {

std::optional<std::int64_t> envelopeCents(const QString& total) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?:[.,](\\d{1,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(total.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const std::int64_t whole = match.captured(1).toLongLong(&ok);
    // Longer than the input filter lets through: a pasted or set text that overflows.
    if (!ok || whole > 9'999'999'999'999LL) {
        return std::nullopt;
    }
    // Filled up on the right so that it reads as cents: "5" becomes "50", an absent fraction "00".
    QString fraction = match.captured(2);
    while (fraction.size() < 2) {
        fraction += QLatin1Char('0');
    }
    return whole * 100 + fraction.toInt();
}

bool envelopeTotalAccepts(const QString& text) {
    // Empty text and "12." pass here though envelopeCents refuses them; otherwise the field could
    // not be cleared or typed through.
    static const QRegularExpression pattern(QStringLiteral("^\\d{0,7}([.,]\\d{0,2})?$"));
    return pattern.match(text).hasMatch();
}

bool envelopeNumberAccepts(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{0,4}$"));
    return pattern.match(text).hasMatch();
}

QString envelopeTotalOnBlur(const QString& total) {
    const auto cents = envelopeCents(total);
    return cents ? formatCents(*cents) : total;
}

std::optional<int> envelopeShareLimit(std::optional<int> members, bool includeSender) {
    if (!members) {
        return std::nullopt;
    }
    // One member with the sender left out gives 0, a limit no number of shares can meet.
    return includeSender ? *members : *members - 1;
}

bool envelopeFormValid(const QString& title, const QString& number, std::optional<int> limit,
                       const QString& total) {
    if (title.trimmed().isEmpty() || !limit) {
        return false;
    }
    bool ok = false;
    const int shares = number.toInt(&ok);
    if (!ok || shares < 1 || shares > *limit) {
        return false;
    }
    const auto cents = envelopeCents(total);
    return cents && *cents > 0;
}

std::chrono::milliseconds envelopeScrollBackDuration(double offset) {
    // Written negated so that NaN also gives 0.
    if (!(offset > 0)) {
        return std::chrono::milliseconds{0};
    }
    // Offset 100 gives 250 ms; the cap is reached at about 289.
    return std::chrono::milliseconds{std::min<long long>(std::llround(0.9 * offset + 160), 420)};
}

} // namespace tovik
