/*
 * Keeps the lists the contacts page shows, filtered by the kind of account and the search text,
 * and decides what a tap opens. A change in the session first starts the member loads that are
 * due, then builds the lists again, then notifies. The loads run as coroutines beside this: when
 * one ends, it refreshes the count of its group, if that is listed, and notifies on its own. A
 * coroutine touches the model after a wait only once it has seen that the model still exists.
 */
#include "app/pages/contacts/contacts_view_model.h"

#include "vexo/src/async/single_flight.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

#include <exception>
#include <functional>
#include <stdexcept>

namespace tovik {
namespace {

const vexo::Logger& contactsRosterLog() {
    static const vexo::Logger log = vexo::Log::tag(QStringLiteral("contacts"));
    return log;
}

// The exception is thrown again here to get at its text; one not derived from std::exception gets
// a fixed text.
QString contactsErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// The member loads of one group: at most one at a time, keyed by the stamp last asked for.
struct ContactsViewModel::RosterLoad {
    vexo::SingleFlight flight;
    std::optional<std::int64_t> asked;
    // A stamp that moved while a load ran: loaded once after it.
    std::optional<std::int64_t> next;
};

ContactsViewModel::ContactsViewModel(std::unique_ptr<ContactsSession> session, Actions actions)
    : _session(std::move(session)), _actions(std::move(actions)) {
    addDispose(vexo::subscribe(_session->changes(), [this] {
        loadRosters();
        relist();
        notifyListeners();
    }));
    loadRosters();
    relist();
}

ContactsViewModel::~ContactsViewModel() {
    dispose();
}

void ContactsViewModel::setQuery(const QString& text) {
    QString lowered = text.toLower();
    // Compared in lower case: going from "Anna" to "anna" changes no match and so lists nothing
    // again.
    if (lowered == _query) {
        return;
    }
    _query = std::move(lowered);
    relist();
    notifyListeners();
}

bool ContactsViewModel::matches(const QString& text) const {
    return text.toLower().contains(_query);
}

void ContactsViewModel::relist() {
    // Emptied before the check, so a session that is no longer current leaves nothing listed.
    _contacts.clear();
    _groups.clear();
    _memberCounts.clear();
    if (!_session->current()) {
        return;
    }
    const bool everyone = _session->staff();
    std::vector<ContactEntry> all = _session->contacts();
    _contacts.reserve(all.size());
    for (ContactEntry& contact : all) {
        if (!everyone && !contact.official) {
            continue;
        }
        // The uid matches by any run of its digits: the query 12 finds 3125.
        if (!_query.isEmpty() && !matches(contact.nickname) && !matches(contact.username) &&
            !QString::number(contact.uid).contains(_query)) {
            continue;
        }
        _contacts.push_back(std::move(contact));
    }
    for (GroupEntry& group : _session->groups()) {
        if (!_query.isEmpty() && !matches(group.name)) {
            continue;
        }
        // A group hidden by the search has no entry here, which is how runRoster knows that its
        // new count need not be shown.
        _memberCounts[group.gid] = _session->cachedMemberCount(group.gid);
        _groups.push_back(std::move(group));
    }
}

std::optional<int> ContactsViewModel::memberCount(std::int64_t gid) const {
    const auto found = _memberCounts.find(gid);
    return found == _memberCounts.end() ? std::nullopt : found->second;
}

void ContactsViewModel::setShown(std::optional<ContactsDetail> shown) {
    if (shown == _shown) {
        return;
    }
    _shown = shown;
    notifyListeners();
}

bool ContactsViewModel::contactSelected(std::int64_t uid, bool wide) const {
    return wide && _shown == ContactsDetail{ContactsDetail::Kind::profile, uid};
}

bool ContactsViewModel::groupSelected(std::int64_t gid, bool wide) const {
    return wide && _shown == ContactsDetail{ContactsDetail::Kind::group, gid};
}

void ContactsViewModel::tapContact(std::int64_t uid, bool wide) {
    if (!wide) {
        vexo::detach(openContactChat(uid));
        return;
    }
    const ContactsDetail detail{ContactsDetail::Kind::profile, uid};
    if (_shown == detail || !_actions.showDetail) {
        return;
    }
    _actions.showDetail(detail);
}

void ContactsViewModel::tapGroup(std::int64_t gid, bool wide) {
    if (!wide) {
        vexo::detach(openGroupChat(gid));
        return;
    }
    const ContactsDetail detail{ContactsDetail::Kind::group, gid};
    if (_shown == detail || !_actions.showDetail) {
        return;
    }
    _actions.showDetail(detail);
}

QCoro::Task<void> ContactsViewModel::openGroupChat(std::int64_t gid) {
    const auto self = vexo::weak(this);
    const std::optional<QString> dialogId = co_await _session->dialogOfGroup(gid);
    // The model may have gone during the wait, so self is tested before a member is read.
    if (!self || !dialogId || !_actions.openChat) {
        co_return;
    }
    _actions.openChat(*dialogId);
}

QCoro::Task<void> ContactsViewModel::openContactChat(std::int64_t uid) {
    const auto self = vexo::weak(this);
    const QString dialogId = co_await _session->dialogWithUser(uid);
    if (!self || dialogId.isEmpty() || !_actions.openChat) {
        co_return;
    }
    _actions.openChat(dialogId);
}

void ContactsViewModel::loadRosters() {
    if (!_session->current()) {
        return;
    }
    for (const GroupEntry& group : _session->groups()) {
        auto& slot = _rosters[group.gid];
        if (!slot) {
            slot = std::make_unique<RosterLoad>();
        }
        RosterLoad& load = *slot;
        // The newest stamp decides. With 5 loading, a move to 6 is noted in next and loaded
        // afterwards; if the stamp returns to 5 before that, next is dropped again, as 5 is
        // already being fetched.
        if (load.asked == group.memberStamp) {
            load.next.reset();
            continue;
        }
        if (load.flight.running()) {
            load.next = group.memberStamp;
            continue;
        }
        startRoster(group.gid, load, group.memberStamp);
    }
}

void ContactsViewModel::startRoster(std::int64_t gid, RosterLoad& load, std::int64_t stamp) {
    // Set before the load starts, so a change that arrives meanwhile with the same stamp does not
    // start it twice. The stamp comes by value, since runRoster passes the content of next, which
    // is cleared here.
    load.asked = stamp;
    load.next.reset();
    ++_rosterLoads;
    vexo::detach(runRoster(gid, stamp));
}

QCoro::Task<void> ContactsViewModel::runRoster(std::int64_t gid, std::int64_t stamp) {
    const auto self = vexo::weak(this);
    // The work holds the session and the gid, not the model, and is a named local so that it lives
    // in the coroutine's frame until the wait ends.
    const std::function<QCoro::Task<void>()> work = [session = _session.get(), gid] {
        return session->loadMembers(gid);
    };
    std::exception_ptr failure;
    try {
        // The entry was made in loadRosters before the load started, and at() relies on it staying
        // there.
        co_await _rosters.at(gid)->flight.join(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The stamp stays asked for: the group is asked again only once it moves.
        contactsRosterLog().d(QStringLiteral("[contacts] roster(%1) failed: %2")
                                  .arg(gid)
                                  .arg(contactsErrorText(failure)));
    }
    if (!self) {
        co_return;
    }
    RosterLoad& load = *_rosters.at(gid);
    if (load.next && *load.next != stamp) {
        startRoster(gid, load, *load.next);
    }
    // Only this group's count changed: no need to list everything again.
    if (const auto listed = _memberCounts.find(gid); listed != _memberCounts.end()) {
        // Read after a failure too, when the cache may still hold an older count.
        listed->second = _session->cachedMemberCount(gid);
        notifyListeners();
    }
}

} // namespace tovik
