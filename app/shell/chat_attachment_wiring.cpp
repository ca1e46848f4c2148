/*
 * Builds the callbacks through which a chat screen picks, pastes, drops and sends attachments, and
 * decides whether its user may send envelopes to a group. The entry point copies the wiring's
 * parts into lambdas and asks for the account when a callback runs, so a send goes to the session
 * that is current then. Sending and dropping pass that session on as a weak pointer to a
 * coroutine, which locks it once and holds it across its waits. Single files go through
 * OutgoingSends, drops through DroppedFiles with services assembled for that one drop.
 */
#include "app/shell/chat_attachment_wiring.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/groups/account_people.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/models/asset.h"
#include "app/services/dropped_files.h"
#include "app/services/outgoing_sends.h"
#include "app/shell/compose_wiring.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/clipboard/x_clipboard.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/files/x_files.h"

#include <QDateTime>

#include <chrono>

namespace tovik {
namespace {

// What the album tile's file dialog offers.
const QStringList& chatAlbumMimeTypes() {
    static const QStringList types{QStringLiteral("image/jpeg"),      QStringLiteral("image/png"),
                                   QStringLiteral("image/gif"),       QStringLiteral("image/webp"),
                                   QStringLiteral("image/heic"),      QStringLiteral("video/mp4"),
                                   QStringLiteral("video/quicktime"), QStringLiteral("video/webm")};
    return types;
}

// A missing choice and a choice with an empty path both come back as nullopt, so the caller
// handles one kind of "nothing picked". A kind other than photoOrVideo hands the dialog an empty
// type list.
QCoro::Task<std::optional<ChatPickedFile>> pickChatFile(vexo::BinaryMessenger* messenger,
                                                        ChatPickKind kind) {
    const std::optional<vexo::XPickedFile> chosen = co_await vexo::XFiles::pick(
        kind == ChatPickKind::photoOrVideo ? chatAlbumMimeTypes() : QStringList{}, messenger);
    if (!chosen || chosen->path.isEmpty()) {
        co_return std::nullopt; // cancelled
    }
    ChatPickedFile picked;
    picked.path = chosen->path;
    picked.name = chosen->name.value_or(QString());
    picked.mimeType = chosen->mimeType;
    picked.bookmark = chosen->bookmark;
    picked.isTemporaryCopy = chosen->isTemporaryCopy;
    co_return picked;
}

// An empty file name leaves `options.name` at its default instead of overriding it with an empty
// string.
OutgoingSendOptions chatSendOptions(const ChatOutgoingFile& file) {
    OutgoingSendOptions options;
    options.isTemporaryCopy = file.isTemporaryCopy;
    options.replyTo = file.replyTo;
    options.caption = file.caption;
    if (!file.name.isEmpty()) {
        options.name = file.name;
    }
    return options;
}

// The result is the queued message's id for prepared files, photos and videos. A document gives
// nullopt even when its send went through, as do a gone session and a failed send, so nullopt must
// not be read as failure; a failure is reported through `toast`.
QCoro::Task<std::optional<QString>> sendChatFile(std::weak_ptr<AccountSession> account,
                                                 QString dialogId, ChatOutgoingFile file,
                                                 std::function<void(QString)> toast) {
    // Held to the end of the coroutine, because `sends` is built on this session and is used
    // across the waits below.
    const std::shared_ptr<AccountSession> graph = account.lock();
    if (!graph || graph->gone()) {
        co_return std::nullopt;
    }
    OutgoingSends sends(*graph);
    try {
        // Prepared media wins over `kind` and `path`: a file marked as video that carries
        // `prepared` goes through sendPrepared and does not reach the switch.
        if (file.prepared) {
            auto sending = sends.sendPrepared(dialogId, file.prepared, chatSendOptions(file));
            QString id = co_await std::move(sending);
            co_return id;
        }
        switch (file.kind) {
        case ChatOutgoingKind::photo: {
            auto sending = sends.sendPhoto(dialogId, file.path, chatSendOptions(file));
            QString id = co_await std::move(sending);
            co_return id;
        }
        case ChatOutgoingKind::video: {
            auto sending = sends.sendVideo(dialogId, file.path, chatSendOptions(file));
            QString id = co_await std::move(sending);
            co_return id;
        }
        case ChatOutgoingKind::document:
            co_await sends.sendDocument(dialogId, file.path, chatSendOptions(file));
            break;
        }
    } catch (const std::exception&) {
        // A file the queue cannot register (unreadable, not a picture after all) is told, not
        // silently dropped.
        if (toast) {
            toast(l10n().attachmentSendFailed());
        }
    }
    co_return std::nullopt;
}

using RadialProgress = decltype(ChatAttachmentWiring::showRadialProgress);

// Fills the services for one drop and runs it. Without a `drop` host, folders are taken out of the
// list first; without `radial`, the chat's own progress hook shows the zip.
QCoro::Task<void> sendChatDrops(std::weak_ptr<AccountSession> account, vexo::XDrop* drop,
                                QString dialogId, QList<vexo::XDropFile> items, ChatDropHooks hooks,
                                std::function<void(QString)> toast, RadialProgress radial) {
    const std::shared_ptr<AccountSession> graph = account.lock();
    if (!graph || graph->gone()) {
        co_return;
    }
    DropTargetServices services;
    // Runs before the assignments below, so whatever they set replaces what this call put in the
    // same fields.
    sendDropsTo(services, OutgoingSends(*graph), dialogId);
    services.isImage = isImageFile;
    services.isVideo = isVideoFile;
    if (hooks.composeAndSend) {
        services.composeMedia = [compose = hooks.composeAndSend](std::vector<DroppedMedia> media) {
            std::vector<ChatComposeItem> items;
            for (const DroppedMedia& dropped : media) {
                items.push_back({dropped.item.path, dropped.item.name, dropped.isVideo,
                                 dropped.item.isTemporaryCopy});
                // The bookmark is not among the values in the braces above and has to be copied on
                // its own, or the composed item would lose it.
                items.back().bookmark = dropped.item.bookmark;
            }
            return compose(std::move(items));
        };
    }
    if (!drop) {
        // Without the host there is nobody to zip a folder: folders are refused, files go.
        const auto before = items.size();
        // The sizes before and after tell whether a folder was refused. Three items with two
        // folders among them go from 3 to 1, and the user gets a single toast, not one for each
        // folder.
        items.removeIf([](const vexo::XDropFile& item) { return item.isDirectory; });
        if (items.size() != before && toast) {
            toast(l10n().folderZipFailed());
        }
    }
    if (drop) {
        // The raw pointer is captured, so the host must outlive the drop's send. Without a host
        // this stays unassigned here, and the folders that would need it were removed above.
        services.startZip = [drop](const vexo::XDropFile& folder) {
            return drop->startZip(folder);
        };
    }
    if (radial) {
        // Returns the function that takes the overlay down again. A job without progress gives an
        // empty function and no overlay, so the caller must test the result before calling it.
        services.showZipProgress = [radial](const vexo::XZipJob& job) -> std::function<void()> {
            // The overlay reads the job's progress until it is removed.
            auto progress = job.progress;
            if (!progress) {
                return {};
            }
            // `radial` takes the emitter by reference, which is why the closure returned below
            // carries a copy of the progress handle along with the remover.
            std::function<void()> remove =
                radial(l10n().compressingFolder(), job.cancel, *progress);
            return [remove = std::move(remove), progress] {
                if (remove) {
                    remove();
                }
            };
        };
    } else {
        services.showZipProgress = hooks.showZipProgress;
    }
    // Any notice other than zipBusy is told as a failed zip; a new kind of notice needs its own
    // branch to get its own text.
    services.notify = [toast](DropNotice notice) {
        if (toast) {
            toast(notice == DropNotice::zipBusy ? l10n().folderZipBusy()
                                                : l10n().folderZipFailed());
        }
    };
    // The graph stays alive while the drop's sends are queued.
    co_await DroppedFiles(std::move(services)).send(std::move(items));
}

} // namespace

// Returns the group's id when the user may send, else nullopt. Ownership is tested first, so an
// owner passes without the member list; an admin needs the members service and an entry in its
// cached list.
std::optional<std::int64_t> envelopeGroupOf(AccountSession& account, const QString& dialogId) {
    if (account.gone()) {
        return std::nullopt;
    }
    DialogsService& dialogs = account.dialogServices().dialogs;
    DialogBloc* bloc = dialogs.existingBloc(dialogId);
    // A removed user meets the notice in the composer's place, never the panel.
    if (!bloc || !proto::isGroup(bloc->dialog())) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> gid = proto::avatarId(bloc->dialog());
    // A dialog without a group id gives a null group, so the check below ends both cases and
    // `*gid` has a value from there on.
    const proto::Group* group = gid ? AccountPeople::of(account).knownGroup(*gid) : nullptr;
    const auto& own = account.auth().user();
    if (!group || !own) {
        return std::nullopt;
    }
    if (group->ownerUid() == own->uid()) {
        return gid;
    }
    auto* members = account.services().find<GroupMembersService>();
    if (!members) {
        return std::nullopt;
    }
    for (const auto& member : *members->cached(*gid)) {
        if (member.uid() == own->uid()) {
            // The first entry with the user's uid decides: an ordinary member stops here with
            // nullopt, and the rest of the list is not looked at.
            return member.role() == proto::GroupMemberRole::admin ? gid : std::nullopt;
        }
    }
    return std::nullopt;
}

// The lambdas capture copies of the wiring's functions and pointers, so the wiring itself may go
// once this returns; the objects behind `messenger` and `drop` must stay.
ChatAttachmentServices chatAttachmentServices(ChatAttachmentWiring wiring) {
    ChatAttachmentServices services;
    services.drop = wiring.drop;
    vexo::BinaryMessenger* messenger = wiring.messenger;
    const auto account = wiring.account;
    const auto toast = wiring.toast;
    services.pickFile = [messenger](ChatPickKind kind) { return pickChatFile(messenger, kind); };
    services.pickMedia = wiring.pickMedia;
    services.compose = composeOnPage;
    services.send = [account, toast](const QString& dialogId, const ChatOutgoingFile& file) {
        // The strong pointer lasts for this statement and the coroutine locks the weak one again.
        // With no provider, or no session, the weak pointer is empty and the send ends at once
        // with nullopt.
        std::weak_ptr<AccountSession> graph = account ? account() : nullptr;
        return sendChatFile(std::move(graph), dialogId, file, toast);
    };
    services.sendDrops = [account, drop = services.drop, toast, radial = wiring.showRadialProgress](
                             QString dialogId, QList<vexo::XDropFile> items, ChatDropHooks hooks) {
        std::weak_ptr<AccountSession> graph = account ? account() : nullptr;
        return sendChatDrops(std::move(graph), drop, std::move(dialogId), std::move(items),
                             std::move(hooks), toast, radial);
    };
    services.readClipboardFiles = [messenger] { return vexo::XClipboard::readFiles(messenger); };
    services.readClipboardImage = [messenger] { return vexo::XClipboard::readImage(messenger); };
    services.writePastedImage = [](const QByteArray& png) {
        // The clock gives milliseconds, scaled here to microseconds: 1700000000123 becomes
        // 1700000000123000. The last three digits are therefore zero, and two pastes within one
        // millisecond carry the same time.
        const auto now = std::chrono::microseconds(QDateTime::currentMSecsSinceEpoch() * 1000);
        return writePastedImage(PrivateTempRoot::open(), png, now);
    };
    // Both envelope callbacks are set together or not at all, so a chat that can ask for the
    // envelope group can also open the form.
    if (wiring.openEnvelopeForm) {
        services.envelopeGroup = [account](const QString& dialogId) -> std::optional<std::int64_t> {
            const std::shared_ptr<AccountSession> graph = account ? account() : nullptr;
            return graph ? envelopeGroupOf(*graph, dialogId) : std::nullopt;
        };
        services.openEnvelopeForm = wiring.openEnvelopeForm;
    }
    return services;
}

} // namespace tovik
