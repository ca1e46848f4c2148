#pragma once

#include "app/l10n/app_localizations.h"

#include <QString>

namespace tovik {

// The texts of the red-envelope screens (bubble, draw sheet, results, form), in the language
// of `texts`.
struct EnvelopeTexts {
    explicit EnvelopeTexts(const AppLocalizations& texts) : chinese(texts.isChinese()) {}
    explicit EnvelopeTexts(bool chinese) : chinese(chinese) {}

    QString redEnvelope() const;
    // Bubble outcome lines.
    QString seeAllResults() const;
    QString tapToOpen() const;
    QString expired() const;
    QString betterLuck() const;
    // Followed by the amount in `formatCents` form.
    QString youReceived(const QString& amount) const;
    // The draw sheet.
    QString open() const;
    QString sentARedEnvelope(const QString& sender) const;
    QString back() const;
    QString letterReceived() const;
    QString emptyGlyph() const;
    QString paidOffPlatform() const;
    QString allEnvelopesClaimed() const;
    QString seeAllResultsLink() const;
    QString tapToRetry() const;
    QString somethingWentWrong() const;
    // Results.
    QString results() const;
    QString split(bool lucky) const;
    QString summary(bool lucky, int drawn, int total) const;
    QString allClaimedTag() const;
    QString you() const;
    QString exportAction() const;
    QString close() const;
    QString saved() const;
    QString couldntSave() const;
    // The form.
    QString titleLabel() const;
    QString numberLabel() const;
    QString totalLabel() const;
    QString splitLabel() const;
    QString max(int limit) const;
    QString luckyNote() const;
    QString allowSender() const;
    QString closingNote() const;
    QString send() const;

    bool chinese;
};

} // namespace tovik
