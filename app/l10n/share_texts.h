/*
 * Gathers the share window's texts behind one language flag, set at construction from a catalogue
 * or given directly.
 */
#pragma once

#include "app/l10n/app_localizations.h"

#include <QString>

namespace tovik {

// The texts of the share window, in the language of `texts`.
struct ShareTexts {
    // Copies the flag and keeps no reference, so `texts` need not outlive this object.
    explicit ShareTexts(const AppLocalizations& texts) : chinese(texts.isChinese()) {}
    explicit ShareTexts(bool chinese) : chinese(chinese) {}

    QString connecting() const;
    QString title() const;
    QString cancel() const;
    QString send() const;
    QString search() const;
    QString clear() const;
    QString noConversations() const;
    QString noResults() const;
    QString captionHint() const;
    QString couldNotReach() const;
    QString retry() const;
    QString openFirst() const;
    QString signInFirst() const;
    QString sendingTo(const QString& chat) const;
    QString textItem() const;
    QString couldNotSend() const;

    // Does not follow a later language switch; build a new object then.
    bool chinese;
};

} // namespace tovik
