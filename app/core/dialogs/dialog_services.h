#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/dialogs/message_service.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class AccountSession;
class AppLocalizations;
class DialogBloc;
class DialogServices;
class MessageSource;
class OutgoingQueue;

// How the dialogs read on screen and in notifications: the display mapping of a dialog, its
// one-line previews and whether a system message has a line. The display models implement it
// (`makeDialogDisplay`, app/models/dialog_display.h); the dialogs only hand it their state.
class DialogDisplay {
public:
    virtual ~DialogDisplay() = default;
    // The dialog as the display mapping reads it; `bloc` asks once and keeps it.
    virtual std::shared_ptr<const MessageSource> messageSource(DialogBloc& bloc) const = 0;
    virtual std::optional<QString> previewOf(DialogBloc& bloc, const proto::Message& message,
                                             const AppLocalizations& l10n) const = 0;
    virtual QString previewText(DialogBloc& bloc, const AppLocalizations& l10n) const = 0;
    virtual std::optional<std::int64_t> previewSenderUid(DialogBloc& bloc,
                                                         const AppLocalizations& l10n) const = 0;
    // Whether a system message has a line in `dialog`, with the names as the account knows them.
    virtual bool systemLineShows(const proto::Message& message,
                                 const proto::Dialog& dialog) const = 0;
};

// Makes the display of a graph's dialog services once they exist.
using DialogDisplayFactory = std::function<std::unique_ptr<DialogDisplay>(DialogServices&)>;

// The message lists and the dialog list with its dialog states of one bound account graph, with
// the neighbouring services they reach.
class DialogServices {
public:
    DialogServices(AccountSession& account, AccountPeers peers,
                   const DialogDisplayFactory& makeDisplay, PendingQueueHooks* queue);
    ~DialogServices();
    DialogServices(const DialogServices&) = delete;
    DialogServices& operator=(const DialogServices&) = delete;

    AccountSession& account;
    AccountPeers peers;
    // The outgoing queue, when there is one.
    PendingQueueHooks* queue;
    // Where the dialogs hand messages to send; set by the account wiring.
    OutgoingQueue* outgoing = nullptr;
    // System lines, previews and the display mapping.
    const std::unique_ptr<DialogDisplay> display;
    MessageService messages;
    DialogsService dialogs;

    // The uid of the signed-in user, 0 when there is none.
    std::int64_t ownUid() const;
    // Whether a system message has a line in `dialog`: the peers' rule when they have one, else
    // with the names as known here.
    bool systemLineShows(const proto::Message& message, const proto::Dialog& dialog) const;
};

// Creates the services of a bound graph, gives them to it and plugs them into its start-up
// reading and its catch-up. `wireDialogServices` (app/core/push) also plugs in the
// notifications.
DialogServices& createDialogServices(AccountSession& account, AccountPeers peers,
                                     const DialogDisplayFactory& makeDisplay,
                                     PendingQueueHooks* queue = nullptr);

} // namespace tovik
