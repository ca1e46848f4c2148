/*
 * Keeps the messages of one dialog in step with the service, the account database and the send
 * queue. The held list belongs to the services and mixes numbered messages with placeholders for
 * queued sends. hydrateFromDb fills it from stored rows, while sync and refreshMessages fetch
 * ranges; a fetched batch is written to the database before the placeholders and queue rows it
 * answers are dropped. Methods that go on to use the bloc after waiting for the service check a
 * weak handle first. Changes reach listeners through notify.
 */
#include "app/core/dialogs/dialog_bloc.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/chat_viewer.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/pin_store.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/core/detach.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <limits>

namespace tovik {
namespace {

// A queued send has no message id yet and is known by its client id alone, so both conditions are
// needed.
bool isPlaceholder(const proto::Message& m) {
    return m.messageId() == 0 && !m.clientMessageId().isEmpty();
}

// Every held message names its dialog. Decoded records carry a copy of the id each; holding the
// bloc's one copy instead saves some 50 bytes a message (about 5 MiB over 100,000).
void shareHeldDialogId(proto::Message& held, const QString& dialogId) {
    // The assignment looks idle because the texts are equal, but QString shares its buffer on
    // copy: the message lets go of its own copy and points to the bloc's. A message that names
    // another dialog is left as it is.
    if (held.dialogId() == dialogId) {
        held.setDialogId(dialogId);
    }
}

// The extra messages go last, so where refreshMessages finds the same id twice, the extra copy
// wins.
std::vector<proto::Message> batchOf(const proto::ListMessagesResp& answer) {
    std::vector<proto::Message> batch = answer.messages();
    const auto& extra = answer.extraMessages();
    batch.insert(batch.end(), extra.begin(), extra.end());
    return batch;
}

// fetchMessage and reread pass the same id for both ends to ask for a single message.
proto::ListMessagesReq rangeRequest(const QString& dialogId, std::int64_t from, std::int64_t to) {
    proto::ListMessagesReq request;
    request.setDialogId(dialogId);
    request.setMessageIdFrom(static_cast<std::int32_t>(from));
    request.setMessageIdTo(static_cast<std::int32_t>(to));
    return request;
}

// Content that cannot be decoded gives nullopt instead of an exception: draws then hides the line,
// and displayUids names only the sender.
std::optional<proto::SystemMessage> decodedSystemMessage(const proto::Message& m) {
    try {
        return proto::SystemMessage::fromBytes(m.content());
    } catch (...) {
        return std::nullopt;
    }
}

// The users a message shows: its sender, and the parties of a system line.
std::vector<std::int64_t> displayUids(const proto::Message& m) {
    std::vector<std::int64_t> uids{m.senderUid()};
    if (m.type() == proto::MessageType::system) {
        if (const auto line = decodedSystemMessage(m)) {
            uids.push_back(line->operator_());
            for (const auto target : line->targets()) {
                uids.push_back(target);
            }
        }
    }
    return uids;
}

} // namespace

DialogBloc::DialogBloc(DialogServices& services, std::shared_ptr<proto::Dialog> dialog)
    : _services(services), _dialog(std::move(dialog)) {}

DialogBloc::~DialogBloc() {
    stopFollowingFocus();
}

DialogBloc::HeldList& DialogBloc::messages() {
    return _services.messages.listFor(dialogId());
}

PinStore& DialogBloc::pins() {
    if (!_pins) {
        _pins = std::make_unique<PinStore>(*this);
    }
    return *_pins;
}

void DialogBloc::notify() {
    // Counted before the listeners run, so a listener that looks at the count sees this
    // notification included.
    ++_notifications;
    notifyListeners();
}

std::int64_t DialogBloc::ownUid() const {
    return _services.ownUid();
}

// The pointer leads into the held list and is good only until that list next changes.
proto::Message* DialogBloc::heldById(std::int64_t messageId) {
    auto& list = messages();
    const auto it = std::find_if(list.begin(), list.end(), [&](const proto::Message& m) {
        return m.messageId() == messageId;
    });
    return it == list.end() ? nullptr : &*it;
}

void DialogBloc::rebindDialog(std::shared_ptr<proto::Dialog> dialog) {
    // The merge works on the incoming record while _dialog is still the old one; the swap comes
    // after. A rebound dialog is present again, so its removal mark goes too.
    mergeServerDialog(*dialog);
    _dialog = std::move(dialog);
    _removal.reset();
    notify();
    // Only a viewer at the newest end has the last message in sight; otherwise nothing is marked
    // read here.
    if (_viewer && _viewer->isAtBottom()) {
        vexo::detach(markRead(_dialog->lastMessageId()));
    }
}

bool DialogBloc::markRemoved(const proto::Dialog& tombstone, bool swept) {
    // Only a strictly newer tombstone replaces a held one. With one of time 100 held, another of
    // 100 is refused without a notification and one of 101 is taken.
    if (_removal && tombstone.lastUpdated() <= _removal->tombstone.lastUpdated()) {
        return false;
    }
    _removal = Removal{tombstone, swept};
    notify();
    return true;
}

// Edit and delete messages act on other messages and have no row of their own. A system message
// must decode before the services are asked whether its line shows.
bool DialogBloc::draws(const proto::Message& m) const {
    if (m.deleted()) {
        return false;
    }
    switch (m.type()) {
    case proto::MessageType::edit:
    case proto::MessageType::delete_:
        return false;
    case proto::MessageType::system: {
        if (!decodedSystemMessage(m)) {
            return false;
        }
        return _services.systemLineShows(m, *_dialog);
    }
    default:
        return true;
    }
}

// Changes nothing held here, and a failed call reaches whoever awaits the task.
QCoro::Task<void> DialogBloc::pin(std::int64_t messageId, bool notifyAll) {
    const auto self = vexo::weak(this);
    proto::PinMessageReq request;
    request.setDialogId(dialogId());
    request.setMessageId(static_cast<std::int32_t>(messageId));
    request.setNotifyAll(notifyAll);
    auto pinning = _services.account.client().pinMessage(request);
    co_await std::move(pinning);
}

QCoro::Task<void> DialogBloc::unpin(std::int64_t messageId) {
    const auto self = vexo::weak(this);
    proto::PinMessageReq request;
    request.setDialogId(dialogId());
    request.setMessageId(static_cast<std::int32_t>(messageId));
    // Unpinning is the same service call as pinning, told apart by this flag.
    request.setCancel(true);
    auto unpinning = _services.account.client().pinMessage(request);
    co_await std::move(unpinning);
}

// ---- the message window

DialogBloc::HeldList& DialogBloc::hydrateFromDb() {
    auto& list = messages();
    if (!_hydrated) {
        // Set before the read, so the database is read once even when it holds nothing for the
        // dialog.
        _hydrated = true;
        const auto stored = _services.account.db().getMessages(dialogId());
        if (!stored.empty()) {
            // A placeholder whose client id is among the stored rows has already become a real
            // message; keeping it would show the send twice. The others are set aside before the
            // list is cleared and put back after the stored rows.
            QSet<QString> storedClientIds;
            for (const auto& s : stored) {
                if (!s.message.clientMessageId().isEmpty()) {
                    storedClientIds.insert(s.message.clientMessageId());
                }
            }
            HeldList placeholders;
            for (const auto& m : list) {
                if (isPlaceholder(m) && !storedClientIds.contains(m.clientMessageId())) {
                    placeholders.push_back(m);
                }
            }
            list.clear();
            for (const auto& s : stored) {
                list.push_back(s.message);
                shareHeldDialogId(list.back(), dialogId());
            }
            list.insert(list.end(), placeholders.begin(), placeholders.end());
        }
    }
    _services.messages.sortDialog(dialogId());
    return list;
}

// Unlike store, this writes nothing to the database and leaves the queue alone. Listeners hear of
// it only if hydrateSenders loads a user.
void DialogBloc::seed(const std::vector<proto::Message>& batch) {
    auto& list = messages();
    QSet<std::int64_t> heldIds;
    for (const auto& m : list) {
        heldIds.insert(m.messageId());
    }
    for (const auto& m : batch) {
        if (!heldIds.contains(m.messageId())) {
            list.push_back(m);
            shareHeldDialogId(list.back(), dialogId());
        }
    }
    _services.messages.sortDialog(dialogId());
    hydrateSenders(batch);
}

// Finds the first gap above floor, counting ids in memory and in the database together. With floor
// 10 and 11, 12 and 14 known, it returns 13.
std::int64_t DialogBloc::firstUnheld(std::int64_t floor) {
    QSet<std::int64_t> known;
    for (const auto& m : messages()) {
        known.insert(m.messageId());
    }
    for (const auto id : _services.account.db().messageIdsAfter(dialogId(), floor)) {
        known.insert(id);
    }
    std::int64_t next = floor + 1;
    while (known.contains(next)) {
        ++next;
    }
    return next;
}

QCoro::Task<void> DialogBloc::sync() {
    const auto self = vexo::weak(this);
    // A copy of the id, so that the failure log can still use it if the bloc is destroyed during
    // the wait.
    const QString id = dialogId();
    const std::int64_t last = _dialog->lastMessageId();
    const QString key = db::LocalDb::messageSyncKey(id);
    const std::int64_t offset = _services.account.db().getSyncOffset(key).value_or(0);
    // Ids before the dialog's first message are not asked for: an offset of 10 with a first id of
    // 50 gives floor 49. With offset 10, first id 1, last id 20 and 11 and 12 held, the request
    // covers 13 to 20.
    const std::int64_t floor = std::max<std::int64_t>(offset, _dialog->firstMessageId() - 1);
    const std::int64_t from = firstUnheld(floor);
    if (from > last) {
        // Nothing is missing, so the offset moves up to spare the next sync the same search. It is
        // left alone when last is not above floor, which keeps it from moving back.
        if (last > floor) {
            _services.account.db().putSyncOffset(key, last);
        }
        co_return;
    }
    try {
        const auto request = rangeRequest(id, from, last);
        auto listing = _services.account.client().listMessages(request);
        const proto::ListMessagesResp answer = co_await std::move(listing);
        // self comes first because the other two checks read members of a bloc that may be gone.
        if (!self || disposed() || _services.account.retired()) {
            co_return;
        }
        store(batchOf(answer));
        // Written only after the batch is stored: if storing fails, the old offset stays and the
        // range is asked for again.
        _services.account.db().putSyncOffset(key, last);
    } catch (const RpcException& error) {
        // A service error is only logged; the offset has not moved, so a later sync retries the
        // same range.
        qDebug().noquote() << QStringLiteral("[bloc] sync(") + id + QStringLiteral(") failed: ") +
                                  error.toString();
    }
}

void DialogBloc::store(const std::vector<proto::Message>& batch) {
    auto& list = messages();
    QSet<std::int64_t> heldIds;
    for (const auto& m : list) {
        heldIds.insert(m.messageId());
    }
    if (batch.size() > 1) {
        // A synchronised history arrives in one batch: exact room keeps a large account from
        // holding up to twice its messages' worth of vector capacity.
        list.reserve(list.size() + batch.size());
    }
    QList<QString> echoed;
    for (const auto& m : batch) {
        if (!heldIds.contains(m.messageId())) {
            list.push_back(m);
            shareHeldDialogId(list.back(), dialogId());
            // Extending the set during the loop keeps an id that occurs twice in the batch from
            // being added twice.
            heldIds.insert(m.messageId());
        }
        // Collected for messages already held as well, since their placeholder may still be in the
        // list.
        if (!m.clientMessageId().isEmpty()) {
            echoed.push_back(m.clientMessageId());
        }
    }
    // Stored before their queue rows go: a crash in between must leave the message somewhere.
    _services.account.db().upsertMessages(batch);
    finalizeEchoedPending(echoed);
    _services.messages.sortDialog(dialogId());
    // Listeners get the messages at once; hydrateSenders notifies again if it loads any of the
    // users.
    notify();
    hydrateSenders(batch);
}

void DialogBloc::finalizeEchoedPending(const QList<QString>& echoedClientIds) {
    if (echoedClientIds.isEmpty()) {
        return;
    }
    auto& list = messages();
    QList<QString> found;
    // Only client ids that still have a placeholder go on to the queue: with a, b and c echoed and
    // a placeholder for b alone, onEcho runs for b. They are gathered before the erase removes the
    // evidence.
    for (const auto& m : list) {
        if (isPlaceholder(m) && echoedClientIds.contains(m.clientMessageId()) &&
            !found.contains(m.clientMessageId())) {
            found.push_back(m.clientMessageId());
        }
    }
    if (found.isEmpty()) {
        return;
    }
    std::erase_if(list, [&](const proto::Message& m) {
        return m.messageId() == 0 && found.contains(m.clientMessageId());
    });
    if (_services.queue) {
        for (const auto& clientId : found) {
            _services.queue->onEcho(dialogId(), clientId);
        }
    }
}

QCoro::Task<void> DialogBloc::refreshMessages() {
    const auto self = vexo::weak(this);
    const std::int64_t first = _dialog->firstMessageId();
    const std::int64_t last = _dialog->lastMessageId();
    // Without a valid first and last id there is no range to ask for.
    if (first <= 0 || last <= 0) {
        co_return;
    }
    const auto request = rangeRequest(dialogId(), first, last);
    auto listing = _services.account.client().listMessages(request);
    const proto::ListMessagesResp answer = co_await std::move(listing);
    if (!self || disposed()) {
        co_return;
    }
    const auto batch = batchOf(answer);
    auto& list = messages();
    HeldList placeholders;
    for (const auto& m : list) {
        if (isPlaceholder(m)) {
            placeholders.push_back(m);
        }
    }
    // Fetched copies replace held ones; held messages the answer lacks stay.
    std::vector<std::int64_t> order;
    QHash<std::int64_t, proto::Message> byId;
    for (const auto& m : batch) {
        // Messages without an id would all collide under key 0 of byId; placeholders are carried
        // over separately.
        if (m.messageId() == 0) {
            continue;
        }
        if (!byId.contains(m.messageId())) {
            order.push_back(m.messageId());
        }
        byId.insert(m.messageId(), m);
    }
    for (const auto& m : list) {
        if (m.messageId() != 0 && !byId.contains(m.messageId())) {
            order.push_back(m.messageId());
            byId.insert(m.messageId(), m);
        }
    }
    // Everything held has been copied to byId or placeholders by now. With 5 and 6 fetched and 4
    // and 5 held, order is 5, 6, 4, with 5 in its fetched form; sortDialog below settles the final
    // order.
    list.clear();
    QList<QString> echoed;
    for (const auto id : order) {
        const auto& m = byId[id];
        list.push_back(m);
        shareHeldDialogId(list.back(), dialogId());
        if (!m.clientMessageId().isEmpty()) {
            echoed.push_back(m.clientMessageId());
        }
    }
    list.insert(list.end(), placeholders.begin(), placeholders.end());
    // Stored before their queue rows go: a crash in between must leave the message somewhere.
    _services.account.db().upsertMessages(batch);
    finalizeEchoedPending(echoed);
    _services.messages.sortDialog(dialogId());
    notify();
    hydrateSenders(batch);
}

QCoro::Task<std::optional<proto::Message>> DialogBloc::fetchMessage(std::int64_t messageId) {
    const auto self = vexo::weak(this);
    const auto request = rangeRequest(dialogId(), messageId, messageId);
    auto listing = _services.account.client().listMessages(request);
    const proto::ListMessagesResp answer = co_await std::move(listing);
    const auto batch = batchOf(answer);
    // If the bloc is gone the answer is not stored, but the caller still gets its message from the
    // local batch.
    if (self && !disposed()) {
        store(batch);
    }
    for (const auto& m : batch) {
        if (m.messageId() == messageId) {
            co_return m;
        }
    }
    co_return std::nullopt;
}

std::optional<proto::Message> DialogBloc::held(std::int64_t messageId) const {
    if (const auto* list = _services.messages.find(dialogId())) {
        for (const auto& m : *list) {
            if (m.messageId() == messageId) {
                return m;
            }
        }
    }
    // Memory is asked first; the database covers messages that are not in the held list.
    if (auto stored = _services.account.db().getMessage(dialogId(), messageId)) {
        return stored->message;
    }
    return std::nullopt;
}

QCoro::Task<void> DialogBloc::reread(std::int64_t messageId) {
    const auto self = vexo::weak(this);
    const auto request = rangeRequest(dialogId(), messageId, messageId);
    auto listing = _services.account.client().listMessages(request);
    const proto::ListMessagesResp answer = co_await std::move(listing);
    const auto batch = batchOf(answer);
    const auto found = std::find_if(batch.begin(), batch.end(), [&](const proto::Message& m) {
        return m.messageId() == messageId;
    });
    if (!self || found == batch.end() || disposed()) {
        co_return;
    }
    // Overwrites the held copy in place, whereas store leaves a message it already holds unchanged
    // in memory. A message that is not held only has its row updated.
    if (auto* target = heldById(messageId)) {
        *target = *found;
    }
    _services.account.db().upsertMessage(*found);
    notify();
}

void DialogBloc::hydrateSenders(const std::vector<proto::Message>& batch) {
    if (batch.empty()) {
        return;
    }
    std::vector<std::int64_t> uids;
    for (const auto& m : batch) {
        const auto shown = displayUids(m);
        uids.insert(uids.end(), shown.begin(), shown.end());
    }
    auto loading = _services.peers.users.hydrateUsers(std::move(uids));
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's own frame,
    // while captures would die with the temporary lambda at the first suspension.
    vexo::detach([](QCoro::Task<bool> loading, vexo::Weak<DialogBloc> self) -> QCoro::Task<void> {
        const bool loaded = co_await std::move(loading);
        if (loaded && self && !self->disposed()) {
            self->notify();
        }
    }(std::move(loading), vexo::weak(this)));
}

void DialogBloc::dispose() {
    // The destructor makes this call too, so it must bear being repeated.
    stopFollowingFocus();
    Emitter::dispose();
}

} // namespace tovik
