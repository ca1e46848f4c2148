#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tovik {

class AccountSession;

// The address of one message on the service's web host (a deployment setting):
// "https://<webHost>/m/<dialog id>/<message id>", each segment percent-encoded as a path segment.
QString messageLink(const QString& webHost, const QString& dialogId, std::int64_t messageId);

// What a message link leads to.
struct LinkOpened {
    proto::Dialog dialog;
    std::int64_t messageId = 0;
    bool held = false; // the dialog's state held it already; else it was fetched for the link
};
struct LinkDenied {};  // no such dialog in the account, or the service refused access
struct LinkGone {};    // no such message, deleted, or not a shown message
struct LinkOffline {}; // not signed in to the service yet, or the service was not reachable
using LinkResolution = std::variant<LinkOpened, LinkDenied, LinkGone, LinkOffline>;

// What the resolution asks of the account.
class MessageLinkSource {
public:
    virtual ~MessageLinkSource() = default;
    // The dialog among the account's listed dialogs.
    virtual std::optional<proto::Dialog> listedDialog(const QString& dialogId) const = 0;
    // The message as the dialog holds it: its loaded window, then the local database.
    virtual std::optional<proto::Message> held(const QString& dialogId, std::int64_t messageId) = 0;
    // Whether the message shows in the stream.
    virtual bool shows(const QString& dialogId, const proto::Message& message) = 0;
    // Whether the session's handshake has completed.
    virtual bool authenticated() const = 0;
    // Asks the service for the one message (and stores what the answer carries).
    virtual QCoro::Task<std::optional<proto::Message>> fetch(QString dialogId,
                                                             std::int64_t messageId) = 0;
};

// Never changes the dialog list: a dialog the account does not have is denied without asking
// the service. A service refusal with status 403 is denied, any other refusal and an
// unimplemented command are gone, an unreachable service or a time-out is offline; other
// failures propagate.
QCoro::Task<LinkResolution> resolveMessageLink(std::shared_ptr<MessageLinkSource> source,
                                               QString chatId, std::int64_t messageId);

// The account's dialogs as a link source; holds the account graph while it resolves.
std::shared_ptr<MessageLinkSource>
accountMessageLinkSource(std::shared_ptr<AccountSession> account);

// Opens message links: resolves each and either opens the chat at the message or tells why not
// with a toast; offline offers "Tap to retry", which resolves the same link again.
class MessageLinkOpener final : public vexo::HasWeak {
public:
    struct Actions {
        // The signed-in account's source; null when nobody is signed in (the link is dropped).
        std::function<std::shared_ptr<MessageLinkSource>()> source;
        // Opens the chat of the dialog at the message.
        std::function<void(const LinkOpened& opened)> open;
        // Shows a toast, with a retry action when `retry` is set.
        std::function<void(const QString& text, const QString& actionLabel,
                           std::function<void()> retry)>
            toast;
    };

    explicit MessageLinkOpener(Actions actions) : _actions(std::move(actions)) {}

    QCoro::Task<void> open(QString chatId, std::int64_t messageId);

private:
    Actions _actions;
};

} // namespace tovik
