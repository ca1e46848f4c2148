#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The red-envelope screens: the bubble, the draw sheet, the results and the form.
class EnvelopeTexts : public virtual TextsLanguage {
public:
    // The envelope itself.
    QString redEnvelope() const;
    // The bubble's outcome lines.
    QString envelopeSeeAllResults() const;
    QString envelopeTapToOpen() const;
    QString envelopeExpired() const;
    QString envelopeBetterLuck() const;
    // Followed by the amount in `formatCents` form.
    QString envelopeYouReceived(const QString& amount) const;
    // The draw sheet.
    QString envelopeOpen() const;
    QString sentARedEnvelope(const QString& sender) const;
    QString envelopeLetterReceived() const;
    QString envelopeEmptyGlyph() const;
    QString envelopePaidOffPlatform() const;
    QString allEnvelopesClaimed() const;
    QString envelopeSeeAllResultsLink() const;
    // The results.
    QString envelopeResults() const;
    QString envelopeSplit(bool lucky) const;
    QString envelopeSummary(bool lucky, int drawn, int total) const;
    QString envelopeAllClaimedTag() const;
    QString envelopeExportAction() const;
    QString envelopeSaved() const;
    QString envelopeCouldntSave() const;
    // The form.
    QString envelopeTitleLabel() const;
    QString envelopeNumberLabel() const;
    QString envelopeTotalLabel() const;
    QString envelopeSplitLabel() const;
    QString envelopeMax(int limit) const;
    QString envelopeLuckyNote() const;
    QString envelopeAllowSender() const;
    QString envelopeClosingNote() const;
};

} // namespace tovik
