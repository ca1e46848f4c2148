/*
 * Brings the account's group records in step with the service and passes the consequences on to
 * the database, the member cache and the disbanded set. A load joins the single flight, which
 * drives run() and its sweeps; a sweep feeds listed records page by page through applyGroup(), the
 * gate that updateGroup() uses as well. An offset saved after a page lets the next sweep go on
 * from there. Since the account or the service can end during an await, the coroutines check both
 * before they touch members again.
 */
#include "app/core/groups/groups_service.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/groups/disbanded_groups.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "vexo/src/async/single_flight.h"
#include "vexo/src/core/detach.h"

#include <set>

namespace tovik {

namespace {

const QString kGroupsSyncKey = QStringLiteral("groups");

} // namespace

GroupsService::GroupsService(AccountSession& account, GroupMembersService& members,
                             DisbandedGroups& disbanded)
    : _account(account)
    , _members(members)
    , _disbanded(disbanded)
    , _groups([](const proto::Group& g) { return static_cast<std::int64_t>(g.gid()); })
    , _flight(std::make_unique<vexo::SingleFlight>()) {}

// Defined here because the header only forward-declares SingleFlight, and unique_ptr needs the
// complete type to delete it.
GroupsService::~GroupsService() = default;

bool GroupsService::loading() const {
    return _flight->running();
}

void GroupsService::hydrateFromDb() {
    // Cleared first, so a second call replaces the held groups instead of mixing with them.
    _groups.clear();
    for (auto& group : _account.db().getAllGroups()) {
        _groups.add(std::move(group));
    }
}

// ---- the sweep

QCoro::Task<void> GroupsService::loadGroups() {
    // Several calls during one sweep set the same flag and so cost one further sweep, not one
    // apiece. They join the running flight and complete only when its loop ends.
    if (_flight->running()) {
        _rerun = true;
    }
    std::function<QCoro::Task<void>()> work = [this] { return run(); };
    co_await _flight->join(work);
}

QCoro::Task<void> GroupsService::run() {
    const auto self = vexo::weak(this);
    do {
        // Cleared before the sweep starts, so a call that arrives while it runs is still seen by
        // the loop condition. That condition tests self first because the other operands are
        // members.
        _rerun = false;
        auto swept = sweep();
        co_await std::move(swept);
    } while (self && !_account.gone() && _rerun);
}

QCoro::Task<void> GroupsService::sweep() {
    const auto self = vexo::weak(this);
    ++_sweeps;
    // Announced at both ends: here before the first page, and after the last one even if the sweep
    // failed.
    _account.rebuild();
    try {
        // The forced start is used up by one sweep; the next goes back to the stored offset.
        std::int64_t offset =
            _forceFull ? 0 : _account.db().getSyncOffset(kGroupsSyncKey).value_or(0);
        _forceFull = false;
        // Decided before the loop moves the offset. Only a listing that began at 0 counts as
        // complete, so only then does a group's absence lead to its removal below.
        const bool full = offset == 0;
        std::set<std::int64_t> seen;
        for (;;) {
            proto::ListGroupsReq request;
            request.setOffset(offset);
            auto listing = _account.client().listGroups(request);
            const proto::ListGroupsResp page = co_await std::move(listing);
            if (!self || _account.gone()) {
                co_return;
            }
            for (const auto& group : page.groups()) {
                // Noted before applying, so a record refused as older still counts as listed.
                seen.insert(group.gid());
                if (applyGroup(group) && group.deleted()) {
                    _disbanded.tearDown(group.gid());
                }
            }
            offset = page.offset();
            // Stored after the page's records are applied: a failure on page three leaves the
            // offset of page two, and the next sweep repeats work rather than skipping it.
            _account.db().putSyncOffset(kGroupsSyncKey, offset);
            if (!page.hasRemaining()) {
                break;
            }
        }
        if (full) {
            // Collected first, because removing from the map while walking it would disturb the
            // walk.
            std::vector<std::int64_t> unlisted;
            for (const auto& group : _groups) {
                // The age test spares records newer than the listing. With a final offset of 900,
                // an unlisted group last updated at 850 goes, while one at 900 or 950 stays, such
                // as one applied by updateGroup() during the sweep.
                if (!seen.contains(group.gid()) && group.lastUpdated() < offset) {
                    unlisted.push_back(group.gid());
                }
            }
            for (const auto gid : unlisted) {
                _groups.remove(gid);
                _members.invalidate(gid);
                _account.db().deleteGroup(gid);
                _disbanded.tearDown(gid);
            }
        }
    } catch (...) {
        // A failed sweep ends quietly; the pages it applied and their offsets stay.
    }
    // An exception can also arrive after the service is gone, so self is tested again here.
    if (self && !_account.gone()) {
        _account.rebuild();
    }
}

// ---- single records

bool GroupsService::applyGroup(const proto::Group& group) {
    const std::int64_t gid = group.gid();
    const proto::Group* held = _groups.find(gid);
    // Equal times pass: with 100 held, a record of 99 is refused and one of 100 is applied again.
    if (held && group.lastUpdated() < held->lastUpdated()) {
        return false;
    }
    if (group.deleted()) {
        purge(gid);
        return true;
    }
    // Must run before the add below, which puts the new record in place of the held one and would
    // make the two member times equal.
    if (!held || held->memberUpdated() != group.memberUpdated()) {
        _members.invalidate(gid);
    }
    _groups.add(group);
    _account.db().upsertGroup(group);
    _disbanded.revive(gid);
    return true;
}

// Leaves the disbanded set alone; sweep() calls tearDown() itself after a deletion.
void GroupsService::purge(std::int64_t gid) {
    _groups.remove(gid);
    _members.invalidate(gid);
    _account.db().deleteGroup(gid);
}

// Returns without waiting; the caller learns of the result through the rebuild that ends a sweep.
void GroupsService::fetchGroup(std::int64_t gid) {
    vexo::detach(ensureGroup(gid));
}

void GroupsService::tearDownDisbandedGroup(std::int64_t gid) {
    _disbanded.tearDown(gid);
}

bool GroupsService::isDisbanded(std::int64_t gid) const {
    return _disbanded.contains(gid);
}

void GroupsService::applyMemberDelta(std::int64_t gid, const proto::GroupMember& member) {
    _members.applyDelta(gid, member);
}

QCoro::Task<void> GroupsService::ensureGroup(std::int64_t gid) {
    if (gid <= 0 || holds(gid)) {
        co_return;
    }
    const auto self = vexo::weak(this);
    auto loading = loadGroups();
    co_await std::move(loading);
    if (!self || _account.gone() || holds(gid)) {
        co_return;
    }
    // Starting from 0 finds a group whose record lies before the stored offset. If another sweep
    // is already running, the flag waits for the rerun that this loadGroups() call asks for.
    _forceFull = true;
    auto reloading = loadGroups();
    co_await std::move(reloading);
}

// ---- operations

QCoro::Task<std::optional<proto::Group>>
GroupsService::createGroup(QString name, std::vector<std::int64_t> memberUids) {
    const auto self = vexo::weak(this);
    proto::CreateGroupReq request;
    request.setName(std::move(name));
    QList<std::int32_t> members;
    for (const auto uid : memberUids) {
        members.push_back(static_cast<std::int32_t>(uid));
    }
    request.setMembers(members);
    auto creating = _account.client().createGroup(request);
    const proto::CreateGroupResp answer = co_await std::move(creating);
    if (!answer.hasGroup()) {
        co_return std::nullopt;
    }
    if (self && !_account.gone()) {
        // QCoro tasks start when called, so both loads are under way before the first is awaited.
        // The new group enters the map through the sweep, not from the answer.
        auto dialogs = _account.dialogServices().dialogs.loadDialogs();
        auto groups = loadGroups();
        co_await std::move(dialogs);
        co_await std::move(groups);
    }
    co_return answer.group();
}

QCoro::Task<std::optional<proto::Group>> GroupsService::updateGroup(proto::UpdateGroupReq request) {
    const auto self = vexo::weak(this);
    auto updating = _account.client().updateGroup(request);
    const proto::UpdateGroupResp answer = co_await std::move(updating);
    if (!answer.hasGroup()) {
        co_return std::nullopt;
    }
    if (self && !_account.gone()) {
        // Applying does not announce anything, hence the rebuild after it. The caller gets the
        // service's answer even if it was refused here as older.
        applyGroup(answer.group());
        _account.rebuild();
    }
    co_return answer.group();
}

QCoro::Task<std::optional<proto::Group>> GroupsService::updateAvatar(std::int64_t gid,
                                                                     QByteArray image) {
    const auto self = vexo::weak(this);
    if (!_avatarUploader) {
        throw std::logic_error("GroupsService: no avatar uploader is wired");
    }
    QString uploadId = QStringLiteral("avatar:group:") + QString::number(gid);
    auto uploading = _avatarUploader(std::move(image), std::move(uploadId));
    proto::UpdateGroupReq request;
    request.setGid(static_cast<std::int32_t>(gid));
    // Awaited into a named value: g++ 12 destroys an awaited result inside a braced temporary
    // twice.
    proto::Avatar avatar = co_await std::move(uploading);
    request.setField(proto::UpdateGroupReqFieldAvatar{std::move(avatar)});
    // updateGroup() is a member, so it cannot be called once the service has ended during the
    // upload.
    if (!self || _account.gone()) {
        co_return std::nullopt;
    }
    auto updating = updateGroup(std::move(request));
    co_return co_await std::move(updating);
}

QCoro::Task<void> GroupsService::leaveGroup(std::int64_t gid) {
    const auto self = vexo::weak(this);
    proto::LeaveGroupReq request;
    request.setGid(static_cast<std::int32_t>(gid));
    auto leaving = _account.client().leaveGroup(request);
    co_await std::move(leaving);
    if (self && !_account.gone()) {
        // A refusal is thrown by the await above, so the group is forgotten only after the service
        // accepted the request.
        purge(gid);
    }
}

QCoro::Task<void> GroupsService::dismissGroup(std::int64_t gid) {
    const auto self = vexo::weak(this);
    proto::DismissGroupReq request;
    request.setGid(static_cast<std::int32_t>(gid));
    auto dismissing = _account.client().dismissGroup(request);
    co_await std::move(dismissing);
    if (self && !_account.gone()) {
        purge(gid);
    }
}

} // namespace tovik
