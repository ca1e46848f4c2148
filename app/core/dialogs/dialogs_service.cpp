/*
 * Sweeps the service's dialog listing page by page, puts each record through one gate that refuses
 * stale ones, and keeps the in-memory list, the database rows and the blocs in step. `applyDialog`
 * is that gate for sweeps and single records alike; it only stamps a tombstone, and its caller
 * takes the dialog out. `_stamps` outlives the removal of a dialog, so an older record cannot
 * bring it back. List changes do not sort by themselves: callers run `sortDialogs` once their
 * batch is in. After each wait the coroutines check a weak handle before touching members again.
 */
#include "app/core/dialogs/dialogs_service.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/shortcut_donor.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/async/single_flight.h"
#include "vexo/src/core/detach.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {
namespace {

// Falls back to the dialog id when the record has no group target, so a bare tombstone that
// carries only its id can still be recognised as a group's.
std::optional<std::int64_t> groupIdOf(const proto::Dialog& dialog) {
    if (const auto* gid = std::get_if<proto::DialogTargetGid>(&dialog.target())) {
        return gid->gid;
    }
    return proto::gidFromDialogId(dialog.dialogId());
}

// Gives 0 for a dialog without a user target, so callers must test for a positive uid before using
// the result.
std::int64_t peerUidOf(const proto::Dialog& dialog) {
    const auto* uid = std::get_if<proto::DialogTargetUid>(&dialog.target());
    return uid ? uid->uid : 0;
}

} // namespace

DialogsService::DialogsService(DialogServices& services)
    : _services(services), _flight(std::make_unique<vexo::SingleFlight>()) {}

DialogsService::~DialogsService() {
    clear();
}

DialogsService::DialogPtr DialogsService::listed(const QString& dialogId) const {
    for (const auto& dialog : _dialogs) {
        if (dialog->dialogId() == dialogId) {
            return dialog;
        }
    }
    return nullptr;
}

// The reference holds until `remove` or `clear` disposes the bloc. Code that may run after either
// should look the bloc up again with `existingBloc`.
DialogBloc& DialogsService::blocFor(const QString& dialogId) {
    if (auto* existing = existingBloc(dialogId)) {
        return *existing;
    }
    auto dialog = listed(dialogId);
    if (!dialog) {
        throw std::logic_error("DialogsService: no listed dialog " + dialogId.toStdString());
    }
    auto bloc = std::make_shared<DialogBloc>(_services, std::move(dialog));
    AccountSession& account = _services.account;
    // Every change of the bloc rebuilds the account. The subscription is tied to the bloc and ends
    // with its disposal.
    vexo::disposeBy(vexo::subscribe(*bloc, [&account] { account.rebuild(); }), *bloc);
    _blocs.insert(dialogId, bloc);
    return *bloc;
}

DialogBloc* DialogsService::existingBloc(const QString& dialogId) const {
    const auto it = _blocs.constFind(dialogId);
    return it == _blocs.constEnd() ? nullptr : it->get();
}

// Neither looks for a duplicate nor sorts or stamps: the caller makes sure the id is not listed
// yet, and a later record of any age can replace this one.
void DialogsService::appendUnstored(proto::Dialog dialog) {
    _dialogs.push_back(std::make_shared<proto::Dialog>(std::move(dialog)));
}

// ---- the sweep

QCoro::Task<void> DialogsService::loadDialogs() {
    // The flag is a bool, so requests add up to one: three calls during a sweep give one further
    // sweep, not three. All the callers wait on the same flight.
    if (_flight->running()) {
        _rerun = true;
    }
    std::function<QCoro::Task<void>()> work = [this] { return run(); };
    co_await _flight->join(work);
}

QCoro::Task<void> DialogsService::run() {
    const auto self = vexo::weak(this);
    do {
        // Cleared before the sweep starts, so a request that arrives while it runs survives until
        // the loop condition reads it.
        _rerun = false;
        auto swept = sweep();
        // The service may be destroyed during this wait, which is why the condition tests `self`
        // before it reads the member `_rerun`.
        co_await std::move(swept);
    } while (self && _rerun);
}

QCoro::Task<void> DialogsService::sweep() {
    const auto self = vexo::weak(this);
    AccountSession& account = _services.account;
    // Counts sweeps begun, failed ones included.
    ++_sweeps;
    account.rebuild();
    try {
        db::LocalDb& db = account.db();
        std::int64_t offset = db.getSyncOffset(QStringLiteral("dialogs")).value_or(0);
        // Has to be read before the loop, which moves `offset` on. A missing or zero offset means
        // that the listing starts from the beginning.
        const bool full = offset == 0;
        QSet<QString> seen;
        std::vector<proto::Dialog> kept;
        for (;;) {
            proto::ListDialogsReq request;
            request.setOffset(offset);
            auto listing = account.client().listDialogs(request);
            const proto::ListDialogsResp page = co_await std::move(listing);
            // Nothing of this object may be touched once it is gone, and a retired account must
            // not take in a page that arrives late.
            if (!self || account.retired()) {
                co_return;
            }
            for (const auto& d : page.dialogs()) {
                // Noted before the record is judged: a stale record that `applyDialog` refuses
                // still proves that the dialog exists, so the check for gone dialogs must not drop
                // it.
                seen.insert(d.dialogId());
                if (!applyDialog(d)) {
                    continue;
                }
                if (d.deleted()) {
                    // When the group handler takes the removal over, the dialog stays listed and
                    // its queued messages stay too; otherwise both go.
                    if (!removedFromGroup(d)) {
                        if (_services.queue) {
                            _services.queue->clearForDialog(d.dialogId());
                        }
                        remove(d.dialogId());
                    }
                    continue;
                }
                kept.push_back(d);
            }
            offset = page.offset();
            // Stored after the page's records are applied. Stored earlier, an exception in between
            // would make the next sweep skip the rest of the page.
            db.putSyncOffset(QStringLiteral("dialogs"), offset);
            if (!page.hasRemaining()) {
                break;
            }
        }
        // Absence means something only in a listing from the start, since a later one leaves out
        // unchanged dialogs. With a final offset of 900, an unseen dialog last updated at 700 is
        // gone, while one at 950 is newer than the listing and stays.
        if (full) {
            std::vector<DialogPtr> gone;
            for (const auto& j : joined()) {
                if (!seen.contains(j->dialogId()) && j->lastUpdated() < offset) {
                    gone.push_back(j);
                }
            }
            for (const auto& j : gone) {
                // A made-up tombstone takes the same path as one from the service. Its stamp, the
                // final offset, keeps older records from restoring the dialog, and the copied
                // target lets the group handler identify the group.
                proto::Dialog tombstone;
                tombstone.setDialogId(j->dialogId());
                tombstone.setLastUpdated(offset);
                tombstone.setDeleted(true);
                if (proto::isGroup(*j)) {
                    tombstone.setTarget(j->target());
                }
                applyDialog(tombstone);
                if (!removedFromGroup(tombstone)) {
                    remove(j->dialogId());
                }
            }
        }
        std::vector<std::int64_t> peers;
        for (const auto& d : kept) {
            if (const auto uid = peerUidOf(d); uid >= 1) {
                peers.push_back(uid);
            }
        }
        // The users come before the sort because `sortDialogs` asks which peers are bots.
        if (!peers.empty()) {
            auto hydrating = _services.peers.users.hydrateUsers(std::move(peers));
            co_await std::move(hydrating);
            if (!self) {
                co_return;
            }
        }
        sortDialogs();
        // A copy, because the detached work starts inside the loop and may change `_dialogs`. The
        // `listed` check goes with it: `blocFor` throws for an id that has left the list.
        const auto listedNow = _dialogs;
        for (const auto& d : listedNow) {
            if (listed(d->dialogId())) {
                DialogBloc& bloc = blocFor(d->dialogId());
                vexo::detach(bloc.sync());
                // A receipt that failed before, or before a restart, goes out again.
                vexo::detach(bloc.sendRead());
            }
        }
    } catch (...) {
        // A failed sweep ends quietly; the offsets of its finished pages stay stored.
    }
    // Reached after success and failure alike, so the screen also leaves the state shown by the
    // rebuild at the start.
    if (self) {
        account.rebuild();
    }
}

// True only for a group whose handler is set and accepts the removal. The caller must then leave
// the dialog in the list.
bool DialogsService::removedFromGroup(const proto::Dialog& tombstone) const {
    const auto gid = groupIdOf(tombstone);
    const auto& onRemoved = _services.account.onRemovedFromGroup;
    return gid && *gid > 0 && onRemoved && onRemoved(*gid, tombstone, true);
}

// ---- single records

bool DialogsService::applyDialog(proto::Dialog d) {
    // Comes first, because the disbanded check and the stored record both rely on the resolved
    // group.
    proto::resolveGroupId(d);
    const auto gid = groupIdOf(d);
    if (gid && _services.peers.groups.isDisbanded(*gid)) {
        return false;
    }
    const QString id = d.dialogId();
    // Only strictly older records are refused: against a stamp of 500, a record at 499 is dropped
    // and one at 500 is applied again.
    if (const auto stamp = _stamps.constFind(id);
        stamp != _stamps.constEnd() && d.lastUpdated() < *stamp) {
        return false;
    }
    // Stamped before the tombstone returns, so the stamp remains once the caller has removed the
    // dialog.
    _stamps.insert(id, d.lastUpdated());
    if (d.deleted()) {
        return true;
    }
    auto incoming = std::make_shared<proto::Dialog>(std::move(d));
    const auto place = std::find_if(_dialogs.begin(), _dialogs.end(),
                                    [&](const auto& p) { return p->dialogId() == id; });
    if (place != _dialogs.end()) {
        // Dialogs loaded from the database have no stamp yet, so an older record can get this far.
        // With 800 held and 700 incoming the dialog keeps 800 and does not sink in the list.
        incoming->setLastUpdated(std::max(incoming->lastUpdated(), (*place)->lastUpdated()));
        *place = incoming;
    } else {
        _dialogs.push_back(incoming);
    }
    _services.messages.dropBelowFirst(*incoming);
    if (_services.queue) {
        _services.queue->unCancelDialog(id);
    }
    db::LocalDb& db = _services.account.db();
    const QString readKey = db::LocalDb::readSyncKey(id);
    // The stored read position is dropped once the service has caught up: a pending 40 goes when
    // the record says 42 and stays when it says 38.
    if (const auto pendingRead = db.getSyncOffset(readKey);
        pendingRead && incoming->maxReadMessageId() >= *pendingRead) {
        db.deleteSyncOffset(readKey);
    }
    // The list entry is now a different object, so a bloc left alone would go on reading the
    // replaced record.
    if (auto* bloc = existingBloc(id)) {
        bloc->rebindDialog(incoming);
    }
    db.upsertDialog(*incoming);
    return true;
}

void DialogsService::sortDialogs() {
    const auto isBot = [this](const proto::Dialog& d) {
        const auto uid = peerUidOf(d);
        return uid > 0 && _services.peers.users.isBotUser(uid);
    };
    // People and groups stand before bots, and within each part the latest update comes first. A
    // dialog at 100 therefore precedes a bot at 900; ties keep their present order.
    std::stable_sort(_dialogs.begin(), _dialogs.end(), [&](const DialogPtr& a, const DialogPtr& b) {
        const bool botA = isBot(*a);
        const bool botB = isBot(*b);
        if (botA != botB) {
            return botB;
        }
        return a->lastUpdated() > b->lastUpdated();
    });
    if (!_shortcuts) {
        _shortcuts = std::make_unique<ShortcutDonor>();
    }
    _shortcuts->chatListSorted(_dialogs);
}

// Raises the stamp and never lowers it: 500 stays 500 for a message at 480 and becomes 520 for one
// at 520. Dialog records older than the latest stamped message are then refused.
void DialogsService::stampMessage(const QString& dialogId, std::int64_t timestamp) {
    const auto it = _stamps.find(dialogId);
    if (it == _stamps.end()) {
        _stamps.insert(dialogId, timestamp);
    } else {
        *it = std::max(*it, timestamp);
    }
}

std::vector<DialogsService::DialogPtr> DialogsService::joined() const {
    std::vector<DialogPtr> result;
    for (const auto& d : _dialogs) {
        // A group the user was removed from is still held while its chat shows the notice, but
        // the user is no longer in it.
        if (const DialogBloc* bloc = existingBloc(d->dialogId()); bloc && bloc->removal()) {
            continue;
        }
        result.push_back(d);
    }
    return result;
}

// Joins the list with the records the blocs hold; the set absorbs ids found in both. Only an
// explicit group target counts here, without the fallback to the dialog id.
QSet<QString> DialogsService::dialogIdsForGid(std::int64_t gid) const {
    QSet<QString> ids;
    const auto hasGid = [gid](const proto::Dialog& d) {
        const auto* target = std::get_if<proto::DialogTargetGid>(&d.target());
        return target && target->gid == gid;
    };
    for (const auto& d : _dialogs) {
        if (hasGid(*d)) {
            ids.insert(d->dialogId());
        }
    }
    for (const auto& bloc : _blocs) {
        if (hasGid(bloc->dialog())) {
            ids.insert(bloc->dialogId());
        }
    }
    return ids;
}

// `uid` must be positive, since `peerUidOf` gives 0 for every dialog without a user target. A
// listed dialog is returned as a copy without asking the service.
QCoro::Task<proto::Dialog> DialogsService::getOrCreateDialog(std::int64_t uid) {
    const auto self = vexo::weak(this);
    for (const auto& d : _dialogs) {
        if (peerUidOf(*d) == uid) {
            co_return *d;
        }
    }
    proto::CreateDialogReq request;
    request.setUid(static_cast<std::int32_t>(uid));
    auto creating = _services.account.client().createDialog(request);
    const proto::CreateDialogResp answer = co_await std::move(creating);
    // With the service gone there is no list to update, so the caller gets the answer as it came.
    if (!self) {
        co_return answer.dialog();
    }
    const QString id = answer.dialog().dialogId();
    if (!applyDialog(answer.dialog())) {
        throw std::logic_error("DialogsService: the created dialog is older than the one known");
    }
    blocFor(id);
    sortDialogs();
    _services.account.rebuild();
    co_return *listed(id);
}

// The handler for one-to-one dialogs runs first, while the dialog and its bloc can still be looked
// up. The stamp is left in place on purpose for `applyDialog`.
void DialogsService::remove(const QString& dialogId) {
    if (!proto::gidFromDialogId(dialogId) && _services.account.onP2pDialogRemoved) {
        _services.account.onP2pDialogRemoved(dialogId);
    }
    std::erase_if(_dialogs, [&](const DialogPtr& d) { return d->dialogId() == dialogId; });
    // Taken out of the registry before disposal, so code that runs during `dispose` no longer
    // finds the bloc.
    if (auto bloc = _blocs.take(dialogId)) {
        bloc->dispose();
    }
    _services.account.db().deleteDialog(dialogId);
}

void DialogsService::drop(const QString& dialogId) {
    if (_services.queue) {
        _services.queue->clearForDialog(dialogId);
    }
    remove(dialogId);
}

void DialogsService::clear() {
    // The registry is emptied first, so anything `dispose` sets off meets an empty one and cannot
    // disturb this loop. Stored rows are not touched.
    for (const auto& bloc : std::exchange(_blocs, {})) {
        bloc->dispose();
    }
    _dialogs.clear();
    if (_shortcuts) {
        _shortcuts->clear();
    }
}

// Appends without looking for duplicates, so it expects an empty list.
void DialogsService::hydrateFromDb() {
    db::LocalDb& db = _services.account.db();
    for (auto& d : db.getAllDialogs()) {
        _dialogs.push_back(std::make_shared<proto::Dialog>(std::move(d)));
    }
    sortDialogs();
    for (const auto& d : std::vector<DialogPtr>(_dialogs)) {
        DialogBloc& bloc = blocFor(d->dialogId());
        const auto tail = db.getTail(d->dialogId(), d->maxReadMessageId(),
                                     [&bloc](const proto::Message& m) { return bloc.draws(m); });
        std::vector<proto::Message> messages;
        messages.reserve(tail.size());
        for (const auto& stored : tail) {
            messages.push_back(stored.message);
        }
        // Must precede the count below, which works on the messages the bloc holds. A stored count
        // of 5 with 3 unread messages held is corrected to 3 in memory and in the database.
        bloc.seed(messages);
        // The stored count may predate deletions and reads; the held window knows better.
        const int unread = bloc.countUnreadInRange(d->maxReadMessageId());
        if (unread != d->unreadCount()) {
            d->setUnreadCount(unread);
            db.upsertDialog(*d);
        }
    }
}

} // namespace tovik
