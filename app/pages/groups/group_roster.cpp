/*
 * Keeps one group's member list with the viewer's access to it, and decides when to ask the
 * service again. The constructor fills the list from the cache; `load` starts `run`, which repeats
 * `loadOnce` while another load was asked for meanwhile. `onSession` compares the group's member
 * stamp with the last loaded one to decide whether a load is due. The coroutines hold a weak
 * handle, since the roster can be destroyed while a request is out.
 */
#include "app/pages/groups/group_roster.h"

#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/detach.h"

#include <algorithm>

namespace tovik {
namespace {

constexpr int kRosterForbidden = 403;

bool rosterRefused(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RpcServerException& refusal) {
        return refusal.code() == kRosterForbidden;
    } catch (...) {
    }
    return false;
}

} // namespace

GroupRosterSource groupRosterSource(GroupsAccount& account, std::int64_t gid) {
    // The closures keep this plain pointer, so the account must live as long as any copy of the
    // source.
    GroupsAccount* held = &account;
    GroupRosterSource source;
    source.group = [held, gid] { return held->group(gid); };
    source.selfUid = [held] { return held->selfUid(); };
    source.catchUps = [held] { return held->catchUps(); };
    source.cached = [held, gid] { return held->cachedMembers(gid); };
    source.storedRole = [held, gid] { return held->storedRole(gid); };
    source.list = [held, gid] { return held->listMembers(gid); };
    source.forget = [held, gid] { held->forgetMembers(gid); };
    return source;
}

GroupRoster::GroupRoster(GroupRosterSource source, std::optional<proto::Group> fallback)
    : _source(std::move(source)), _fallback(std::move(fallback)) {
    _members = _source.cached();
    // The loading flag is raised only here, for an empty cache. Later loads run behind the list
    // already shown.
    _loading = _members.empty();
    _loadedCatchUp = _source.catchUps();
    // Nothing runs yet, so the promise starts out completed and does not hold up anyone who awaits
    // it.
    _idle.complete();
}

GroupRoster::~GroupRoster() {
    dispose();
}

const proto::Group* GroupRoster::group() const {
    if (const proto::Group* live = _source.group()) {
        return live;
    }
    return _fallback ? &*_fallback : nullptr;
}

std::int64_t GroupRoster::memberStamp() const {
    const proto::Group* held = group();
    return held ? held->memberUpdated() : 0;
}

GroupViewer GroupRoster::viewer() const {
    const proto::Group* held = group();
    const std::int64_t self = _source.selfUid();
    GroupViewer viewer;
    viewer.groupKnown = held != nullptr;
    viewer.hidesMembers = held && held->hideMembers();
    // `selfUid` is 0 while nobody is signed in; without this test a group whose owner uid is 0
    // would make that viewer its owner.
    viewer.owner = held && self != 0 && held->ownerUid() == self;
    const auto listed = std::find_if(_members.begin(), _members.end(),
                                     [self](const auto& member) { return member.uid() == self; });
    if (listed != _members.end()) {
        viewer.listedRole = listed->role();
    }
    viewer.storedRole = _source.storedRole();
    viewer.roster = _access;
    return viewer;
}

void GroupRoster::load() {
    if (_running) {
        _rerun = true;
        return;
    }
    vexo::detach(run());
}

QCoro::Task<void> GroupRoster::reload() {
    load();
    // `run` puts a new promise in `_idle` before its first suspension, so this must come after
    // `load`. If a run was already going, its promise completes only after the extra pass too.
    const vexo::Promise<void> idle = _idle;
    co_await idle.result();
}

void GroupRoster::replaceMembers(Members members) {
    _members = std::move(members);
    notifyListeners();
}

void GroupRoster::onSession() {
    if (_popped) {
        return;
    }
    const std::int64_t stamp = memberStamp();
    if (stamp != _loadedStamp) {
        // The load for this stamp runs already: its answer is what another one would bring.
        if (!(_running && stamp == _runningStamp)) {
            load();
        }
        return;
    }
    // Reached only with an unchanged stamp. The new count is stored whether or not a load follows,
    // so one catch-up triggers at most one retry.
    const int previousCatchUp = std::exchange(_loadedCatchUp, _source.catchUps());
    const proto::Group* held = group();
    if (held && held->hideMembers() && _access != RosterAccess::confirmed && !_loading &&
        !_running) {
        // A refused member asks again after each catch-up and once the stored roles make them
        // an administrator.
        if (viewerHasPersistedAccess(viewer()) || previousCatchUp != _loadedCatchUp) {
            load();
        }
    }
}

QCoro::Task<void> GroupRoster::run() {
    const auto self = vexo::weak(this);
    _running = true;
    _idle = vexo::Promise<void>();
    // This copy lives in the coroutine, so waiters can still be released after the roster and its
    // `_idle` are gone.
    vexo::Promise<void> idle = _idle;
    do {
        // Cleared before the load, not after, so a request arriving during it survives to the loop
        // test. Several requests in that time still make one extra pass.
        _rerun = false;
        co_await loadOnce();
        if (!self) {
            idle.complete();
            co_return;
        }
    } while (_rerun);
    _running = false;
    idle.complete();
}

QCoro::Task<void> GroupRoster::loadOnce() {
    const auto self = vexo::weak(this);
    if (_access == RosterAccess::failed) {
        _access = RosterAccess::unknown;
    }
    // Taken before the request goes out. If the stamp moves from 5 to 6 during the load, 5 is
    // recorded as loaded and `onSession` sees that 6 still needs a load.
    const std::int64_t stamp = memberStamp();
    _runningStamp = stamp;
    ++_loadsStarted;
    if (!_popped) {
        notifyListeners();
    }
    std::exception_ptr failure;
    try {
        Members members = co_await _source.list();
        if (!self) {
            co_return;
        }
        _members = std::move(members);
        _access = RosterAccess::confirmed;
        _failure = nullptr;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        const proto::Group* held = group();
        const bool hides = held && held->hideMembers();
        // A 403 counts as a refusal only for a group that hides its members. The list and the
        // stored rows are then dropped, so they cannot come back from the cache.
        if (hides && rosterRefused(failure)) {
            _members.clear();
            _access = RosterAccess::denied;
            _failure = nullptr;
            _source.forget();
        } else if (_access != RosterAccess::confirmed && (hides || _members.empty())) {
            _access = RosterAccess::failed;
            _failure = failure;
        }
    }
    if (_popped) {
        co_return;
    }
    // Recorded after a failure too; otherwise each account notification would repeat the failing
    // request.
    _loadedStamp = stamp;
    _loading = false;
    notifyListeners();
}

} // namespace tovik
