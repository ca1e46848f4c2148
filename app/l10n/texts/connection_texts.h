#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// A failed server call, and the connection's state.
class ConnectionTexts : public virtual TextsLanguage {
public:
    // A failed server call, by kind.
    QString rpcNotAvailableYet() const;
    QString rpcTimedOut() const;
    QString rpcUnreachable() const;
    QString somethingWentWrong() const;
    // The action that repeats a failed server call.
    QString retry() const;

    // Connection status.
    QString reconnecting() const;
    QString reconnectAttempt(int attempt, int seconds) const;
    QString connecting() const;
    QString offline() const;
};

} // namespace tovik
