#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The screen shown when the application could not start.
class BootFailureTexts : public virtual TextsLanguage {
public:
    QString bootFailedTitle() const;
    QString bootFailedExplanation() const;
    // Shown in place of the buttons while an action runs.
    QString bootWorking() const;
    QString bootTryAgain() const;
    QString bootCopyErrorDetails() const;
    QString bootErrorCopied() const;
    // The two resets, each with its second, confirming tap.
    QString bootResetAccount() const;
    QString bootConfirmResetAccount() const;
    QString bootFullReset() const;
    QString bootConfirmFullReset() const;
};

} // namespace tovik
