#pragma once

#include "app/l10n/app_localizations.h"
#include "app/models/envelope.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace tovik {

// The drawn shares of an envelope as CSV: UTF-8 without a byte order mark, every line ended by
// one LF, the header "nickname,user_id,amount,claimed_at", then one line per share in the
// record's order. A nickname that begins with "=", "+", "-", "@", a tab or a CR gets a leading
// apostrophe, so that a spreadsheet shows it as text rather than running it; only a nickname
// holding a quote, comma, CR or LF is quoted; the time is the share's UTC minute
// ("2024-03-05T14:07Z", seconds dropped; no time reads as the epoch).
QString envelopeCsv(const Envelope& envelope,
                    const std::function<QString(std::int64_t uid)>& nickname);

// The export's file name, ".csv" included: the title with each character that a file name may
// not hold (\ / : * ? " < > | LF CR) turned into "_", control characters dropped, trimmed and cut
// to 200 UTF-8 bytes on a character boundary; "Red envelope" / "红包" when nothing is left.
QString envelopeCsvName(const QString& title, const AppLocalizations& texts);

// The results header's summary: "Lucky · 3 / 10 claimed" / "拼手气 · 已领取 3 / 10".
QString envelopeResultsSummary(const Envelope& envelope, const AppLocalizations& texts);

} // namespace tovik
