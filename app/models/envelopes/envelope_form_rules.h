#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tovik {

// The rules of the envelope form, without widgets.

// The typed total in cents: digits, optionally a point or comma and one or two digits ("12" is
// 1200, "12,5" is 1250, "0.05" is 5); none for anything else ("12.").
std::optional<std::int64_t> envelopeCents(const QString& total);

// Whether an edit of the total is taken: at most seven integer digits, then optionally a point
// or a comma and at most two digits. Refused edits leave the previous text.
bool envelopeTotalAccepts(const QString& text);
// Whether an edit of the number of shares is taken: digits only, at most four.
bool envelopeNumberAccepts(const QString& text);
// The total as it reads once the field loses focus: "7" becomes "7.00"; a text that does not
// convert stays as typed.
QString envelopeTotalOnBlur(const QString& total);

// The largest number of shares: one per member who may draw. None until the members are known.
std::optional<int> envelopeShareLimit(std::optional<int> members, bool includeSender);

// Whether Send is on: a title, a whole number of shares from 1 to the limit, and a total above
// zero.
bool envelopeFormValid(const QString& title, const QString& number, std::optional<int> limit,
                       const QString& total);

// How long a scrolled form takes to glide back to its top before it folds, so that the fold
// starts from the emblem: 0.9 ms per pixel plus 160 ms, at most 420 ms; nothing at the top.
std::chrono::milliseconds envelopeScrollBackDuration(double offset);

} // namespace tovik
