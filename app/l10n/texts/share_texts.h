/*
 * Declares the share window's texts, which take their language from the virtual base they share
 * with the other areas, so a combined catalogue answers in one language.
 */
#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The share window.
class ShareTexts : public virtual TextsLanguage {
public:
    QString shareConnecting() const;
    QString shareTitle() const;
    QString shareNoConversations() const;
    QString shareCaptionHint() const;
    QString shareCouldNotReach() const;
    QString shareOpenFirst() const;
    QString shareSignInFirst() const;
    QString shareSendingTo(const QString& chat) const;
    QString shareTextItem() const;
    QString shareCouldNotSend() const;
};

} // namespace tovik
