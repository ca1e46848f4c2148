#pragma once

#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/message_content.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {

class AppLocalizations;

// What the account knows that system lines and previews name: the signed-in user, the users
// held in memory, and the pinned messages of the dialogs.
class AccountView {
public:
    virtual ~AccountView() = default;

    // Absent when nobody is signed in.
    virtual std::optional<std::int64_t> ownUid() const = 0;
    virtual const proto::User* knownUser(std::int64_t uid) const = 0;
    // The preview of a pinned message of a dialog; absent while it is not at hand (no state for
    // the dialog, a fetch still running) and when the message is deleted.
    virtual std::optional<QString> pinnedPreview(const QString& dialogId, std::int64_t messageId,
                                                 const AppLocalizations& l10n) const = 0;
};

// One line in the chat stream for a system message; a line about a pinned message that quotes
// it carries that message's id, so a tap can jump there.
struct SystemLine {
    QString text;
    std::optional<std::int64_t> pinnedMessageId;

    friend bool operator==(const SystemLine&, const SystemLine&) = default;
};

// Makes the line in a language. Whether a line exists does not depend on the language.
using SystemLineMaker = std::function<SystemLine(const AppLocalizations&)>;

// The system message that a message's content holds; nothing when it does not decode.
std::optional<proto::SystemMessage> systemMessageOf(const proto::Message& message);

// Nothing when the message is absent or no line applies: the message is then not shown. The
// maker refers to `account`, which must outlive it.
std::optional<SystemLineMaker> systemLineOf(const std::optional<proto::SystemMessage>& message,
                                            const AccountView& account,
                                            const proto::Dialog& dialog);

std::optional<SystemLine> systemMessageLine(const std::optional<proto::SystemMessage>& message,
                                            const AccountView& account,
                                            const AppLocalizations& l10n,
                                            const proto::Dialog& dialog);

std::optional<QString> systemMessageSummary(const std::optional<proto::SystemMessage>& message,
                                            const AccountView& account,
                                            const AppLocalizations& l10n,
                                            const proto::Dialog& dialog);

} // namespace tovik
