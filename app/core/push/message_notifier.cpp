/*
 * Decides, for each message the account receives, whether to raise a banner, post a system
 * notification or change one already posted. Messages enter through the connection's
 * message-created slot and pass from onMessage to announce, followEdit or followDeletion. The last
 * two act only on what _posted remembers, which ties a notification id to its dialog and title.
 * Construct this object after the earlier callback is in the slot, since whatever fills the slot
 * later replaces the hook. Taps come back through onTap, which clears the dialog's entries and
 * opens the chat.
 */
#include "app/core/push/message_notifier.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/net/notif_handler.h"
#include "shared/proto/messages/notif.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/notifications/x_notifications.h"

#include <algorithm>

namespace tovik {
namespace {

// Pairs both ids, so equal message numbers in two dialogs stay apart: dialog "G-12" and message
// 345 give "G-12:345". Posting, editing, withdrawing and tapping all have to build the id here, or
// they would miss each other's entries.
QString messageNotificationId(const QString& dialogId, std::int64_t messageId) {
    return dialogId + QLatin1Char(':') + QString::number(messageId);
}

// The inline bytes and the file of a photo's or video's thumbnail.
void takeNotifiedThumbnail(const proto::Message& message, InAppNotificationItem& item) {
    const auto content = proto::contentOf(message.content().toByteArray());
    if (!content) {
        return;
    }
    // Points into `content`, so whatever is kept must be copied into the item before this function
    // returns. It stays null for content other than an image or a video.
    const proto::Thumbnail* thumbnail = nullptr;
    if (const auto* image = std::get_if<proto::ContentContentImage>(&content->content())) {
        thumbnail = image->image.hasThumbnail() ? &image->image.thumbnail() : nullptr;
    } else if (const auto* video = std::get_if<proto::ContentContentVideo>(&content->content())) {
        thumbnail = video->video.hasThumbnail() ? &video->video.thumbnail() : nullptr;
    }
    if (!thumbnail) {
        return;
    }
    // Bytes and file are taken independently: a thumbnail may supply both, one or neither, and a
    // missing one leaves its optional unset.
    if (!thumbnail->thumbData().isEmpty()) {
        item.thumbBytes = thumbnail->thumbData().toByteArray();
    }
    const proto::FileInfo& file = thumbnail->thumbFile().file();
    if (!file.fileId().isEmpty()) {
        item.thumbFile = file;
    }
}

std::optional<std::int64_t> notifiedPeerUidOf(const proto::Dialog& dialog) {
    if (const auto* peer = std::get_if<proto::DialogTargetUid>(&dialog.target())) {
        return peer->uid;
    }
    return std::nullopt;
}

} // namespace

MessageNotifier::MessageNotifier(AccountSession& account, Environment environment)
    : _account(account), _environment(std::move(environment)) {
    NotifHandler& handler = account.notifications();
    // The old callback is moved into the new one and runs first, so it has taken the whole batch
    // before any message is judged. The lambda stays in the handler after this object is gone; the
    // weak pointer then stops the announcing while the old callback still runs.
    handler.onMessageCreated =
        [self = vexo::weak(this),
         previous = std::move(handler.onMessageCreated)](const proto::MessageCreatedNotif& notif) {
            if (previous) {
                previous(notif);
            }
            for (const auto& message : notif.messages()) {
                // Checked for each message, since handling the one before calls out to the host,
                // which could end this object's life.
                if (!self) {
                    return;
                }
                self->onMessage(message);
            }
        };
    _bag.addDispose(_environment.notifications.onTap(
        vexo::guard(this, [this](const QMap<QString, QString>& data) { onTap(data); })));
}

MessageNotifier::~MessageNotifier() {
    _bag.dispose();
}

DialogServices* MessageNotifier::dialogs() const {
    // An account that is gone or unbound, or whose getter throws, gives null, which callers take
    // as nothing to announce or update.
    if (_account.gone() || !_account.bound()) {
        return nullptr;
    }
    try {
        return &_account.dialogServices();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void MessageNotifier::onMessage(const proto::Message& message) {
    const auto self = _environment.host.selfUid();
    if (!self || message.senderUid() == *self) {
        return;
    }
    // Edits and deletions arrive as messages of their own that name the messages they change. They
    // are handled before the focus test, so notifications already posted are kept current even
    // while the window has focus.
    switch (message.type()) {
    case proto::MessageType::edit:
        followEdit(message);
        return;
    case proto::MessageType::delete_:
        followDeletion(message);
        return;
    default:
        break;
    }
    const bool focused = _environment.focused.value();
    if (focused && _environment.host.topChatDialogId() == message.dialogId()) {
        return; // the user is looking at that chat
    }
    announce(message);
}

void MessageNotifier::announce(const proto::Message& message) {
    auto item = itemFor(message);
    if (!item) {
        return;
    }
    // A banner is not remembered, so a later edit or deletion does not touch it.
    if (_environment.focused.value()) {
        _environment.host.showBanner(std::move(*item));
        return;
    }
    const QString id = messageNotificationId(message.dialogId(), message.messageId());
    const QString messageId = QString::number(message.messageId());
    vexo::XNotification notification{
        .id = id,
        .title = item->title,
        .body = item->body,
        .threadId = message.dialogId(),
        .data = QMap<QString, QString>{{QStringLiteral("dialogId"), message.dialogId()},
                                       {QStringLiteral("messageId"), messageId}},
        .silent = _environment.doNotDisturb && _environment.doNotDisturb(),
    };
    // Recorded before the detached show, so an edit, deletion or tap finds the entry without
    // waiting for that task. The title is kept because an edit posts it again unchanged.
    remember({id, message.dialogId(), item->title});
    vexo::detach(_environment.notifications.show(std::move(notification)));
}

std::optional<InAppNotificationItem> MessageNotifier::itemFor(const proto::Message& message) {
    DialogServices* services = dialogs();
    if (!services) {
        return std::nullopt;
    }
    const auto dialog = services->dialogs.listed(message.dialogId());
    DialogBloc* bloc = services->dialogs.existingBloc(message.dialogId());
    if (!dialog || !bloc) {
        return std::nullopt;
    }
    const auto body = bloc->previewOf(message, _environment.language());
    if (!body || body->isEmpty()) {
        return std::nullopt;
    }

    const proto::KnownPeople& people = _environment.people;
    const std::int64_t senderUid = message.senderUid();
    const proto::User* sender = people.knownUser(senderUid);
    const QString nickname = sender ? sender->nickname() : QString();
    const auto target = proto::avatarId(*dialog);
    const proto::Group* group = !proto::isP2p(*dialog) && proto::isGroup(*dialog) && target
                                    ? people.knownGroup(*target)
                                    : nullptr;

    InAppNotificationItem item;
    item.dialogId = message.dialogId();
    item.body = *body;
    // With group "Team" and sender "Ann" the title is "Team · Ann"; without a known nickname it is
    // "Team" and the sender fields stay unset. Any other dialog, including a group whose name is
    // not known, uses the nickname alone.
    if (group && !group->name().isEmpty()) {
        item.chatName = group->name();
        item.title =
            nickname.isEmpty() ? group->name() : group->name() + QStringLiteral(" · ") + nickname;
        if (!nickname.isEmpty()) {
            item.senderName = nickname;
            item.senderUid = senderUid;
            item.senderAvatarFile = sender ? proto::avatarFile(*sender) : std::nullopt;
            item.senderIsBot = proto::isBot(sender);
        }
    } else {
        item.chatName = nickname;
        item.title = nickname;
    }
    // Empty when there is neither a group name nor a nickname; such a message is not announced at
    // all.
    if (item.title.isEmpty()) {
        return std::nullopt;
    }
    if (proto::isP2p(*dialog)) {
        const auto peer = notifiedPeerUidOf(*dialog);
        item.isBotChat = peer && proto::isBot(people.knownUser(*peer));
    }
    takeNotifiedThumbnail(message, item);
    item.avatarId = target;
    item.avatarFile = proto::dialogAvatarFile(people, *dialog);
    // Holds the ids by value and the notifier weakly, because the host may run it after the
    // message and the notifier are gone.
    item.onTap = [self = vexo::weak(this), dialogId = message.dialogId(),
                  messageId = message.messageId()] {
        if (self) {
            self->_environment.host.openChatById(dialogId, messageId);
        }
    };
    return item;
}

void MessageNotifier::followEdit(const proto::Message& edit) {
    const QString id = messageNotificationId(edit.dialogId(), edit.editMessageId());
    // Valid until _posted changes, so the branch that calls forget returns at once and the title
    // is read only on the path that leaves the entry in place.
    const Posted* shown = posted(id);
    DialogServices* services = dialogs();
    if (!shown || !services) {
        return;
    }
    DialogBloc* bloc = services->dialogs.existingBloc(edit.dialogId());
    // The preview comes from the dialog's held copy of the message, not from the edit record.
    // Without a bloc, a held copy or any text, the notification is withdrawn rather than left
    // showing the old words.
    const auto edited = bloc ? bloc->held(edit.editMessageId()) : std::nullopt;
    const auto body = edited ? bloc->previewOf(*edited, _environment.language()) : std::nullopt;
    if (!body || body->isEmpty()) {
        vexo::detach(_environment.notifications.cancel(id));
        forget(id);
        return;
    }
    // The same id replaces what is on screen; it does not ring a second time.
    vexo::detach(_environment.notifications.show(vexo::XNotification{
        .id = id,
        .title = shown->title,
        .body = *body,
        .threadId = edit.dialogId(),
        .data = QMap<QString, QString>{{QStringLiteral("dialogId"), edit.dialogId()},
                                       {QStringLiteral("messageId"),
                                        QString::number(edit.editMessageId())}},
        .silent = true,
    }));
}

void MessageNotifier::followDeletion(const proto::Message& deletion) {
    for (const auto messageId : deletion.deletedMessageIds()) {
        const QString id = messageNotificationId(deletion.dialogId(), messageId);
        if (posted(id)) {
            vexo::detach(_environment.notifications.cancel(id));
            forget(id);
        }
    }
}

void MessageNotifier::onTap(const QMap<QString, QString>& data) {
    const QString dialogId = data.value(QStringLiteral("dialogId"));
    if (dialogId.isEmpty()) {
        return;
    }
    bool isNumber = false;
    // A missing or unreadable number still opens the chat, only without a message to go to.
    const qlonglong messageId = data.value(QStringLiteral("messageId")).toLongLong(&isNumber);
    // The chat is open now: what else it announced has been seen there.
    const bool othersShown = std::any_of(_posted.begin(), _posted.end(), [&](const Posted& p) {
        return p.dialogId == dialogId &&
               p.id != messageNotificationId(dialogId, isNumber ? messageId : -1);
    });
    // Must follow the scan above, which reads the entries erased here. If messages 5 and 7 are
    // remembered and 7 is tapped, 5 makes othersShown true and the whole thread is cancelled; with
    // 7 alone no cancel is sent.
    std::erase_if(_posted, [&](const Posted& p) { return p.dialogId == dialogId; });
    if (othersShown) {
        vexo::detach(_environment.notifications.cancelByThread(dialogId));
    }
    _environment.host.openChatById(dialogId, isNumber ? std::optional<std::int64_t>(messageId)
                                                      : std::nullopt);
}

void MessageNotifier::remember(Posted posted) {
    // Posting an id again drops its old entry and moves it to the back. Trimming from the front
    // then means the 201st notification pushes out the oldest, whose later edits and deletions
    // find nothing to change.
    forget(posted.id);
    _posted.push_back(std::move(posted));
    while (_posted.size() > kRememberedNotifications) {
        _posted.pop_front();
    }
}

void MessageNotifier::forget(const QString& id) {
    std::erase_if(_posted, [&id](const Posted& p) { return p.id == id; });
}

// Returns a pointer into the deque, or null; do not keep it across remember, forget or the erase
// in onTap.
const MessageNotifier::Posted* MessageNotifier::posted(const QString& id) const {
    const auto found =
        std::find_if(_posted.begin(), _posted.end(), [&id](const Posted& p) { return p.id == id; });
    return found == _posted.end() ? nullptr : &*found;
}

} // namespace tovik
