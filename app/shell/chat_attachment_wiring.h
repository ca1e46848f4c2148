#pragma once

#include "app/pages/chat/chat_attachments.h"

#include <functional>
#include <memory>

namespace vexo {
class BinaryMessenger;
}

namespace tovik {

class AccountSession;

// What the chat screen's attachments reach of the application: the account's outgoing queue
// and groups, the host's file dialog, clipboard, drops and folder zips (over `messenger`, the
// default one when null), the private temporary folder for pastes, and the envelope form.
struct ChatAttachmentWiring {
    std::function<std::shared_ptr<AccountSession>()> account;
    // The host's drag events and zips; the process's own when null and a default messenger
    // exists, else none (no drop target).
    vexo::XDrop* drop = nullptr;
    vexo::BinaryMessenger* messenger = nullptr;
    std::function<void(const QString& text)> toast;
    // The window's radial progress overlay (`App::showRadialProgress`): a folder's zip shows its
    // progress there; without it the chat shows the zip in a strip of its own.
    std::function<std::function<void()>(const QString& label, std::function<void()> onCancel,
                                        vexo::ValueEmitter<double>& progress)>
        showRadialProgress;
    // Opens the media picker behind the album tile; without it the tile opens the file dialog.
    std::function<void(std::function<QCoro::Task<bool>(std::vector<ChatComposeItem>)> send)>
        pickMedia;
    // Opens the envelope form; without it the panel offers no envelope tile.
    std::function<void(const QString& dialogId, std::int64_t gid, ChatEnvelopeLander land)>
        openEnvelopeForm;
};

ChatAttachmentServices chatAttachmentServices(ChatAttachmentWiring wiring);

// Whether the user may send red envelopes in the group of this dialog: the group's owner, or
// one of its admins as the cached member list says.
std::optional<std::int64_t> envelopeGroupOf(AccountSession& account, const QString& dialogId);

} // namespace tovik
