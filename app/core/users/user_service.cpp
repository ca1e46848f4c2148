/*
 * Answers profile and contact questions from two in-memory maps and keeps them in step with the
 * account database and the service. Methods that await a service answer take a weak handle first,
 * and touch the maps, the database or the session afterwards only while the service lives and the
 * account is not gone. The roster comes in through loadContacts(), which sweeps page by page into
 * applyContact(). Profiles come in through fetch(), and the answers to profile edits through
 * applyUpdateUser(). Changes reach the screens when the account session is rebuilt, which some
 * methods leave to their caller.
 */
#include "app/core/users/user_service.h"

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "shared/proto/messages/contact_service.h"
#include "shared/proto/messages/user_service.h"
#include "vexo/src/async/single_flight.h"
#include "vexo/src/core/log.h"

#include <algorithm>

namespace tovik {

namespace {

// Positive uids, each once, in the order given.
std::vector<std::int64_t> distinctPositive(const std::vector<std::int64_t>& uids) {
    std::vector<std::int64_t> kept;
    for (const auto uid : uids) {
        // The first occurrence decides the position: {5, 0, 7, 5, -2} gives {5, 7}. The search
        // runs over the kept list, so the cost grows with the square of the number of distinct
        // uids.
        if (uid > 0 && std::find(kept.begin(), kept.end(), uid) == kept.end()) {
            kept.push_back(uid);
        }
    }
    return kept;
}

} // namespace

UserService::UserService(AccountSession& account)
    : _account(account), _contactsFlight(std::make_unique<vexo::SingleFlight>()) {}

// Defined here because the header only forward-declares vexo::SingleFlight, and the unique_ptr
// needs the complete type to delete it.
UserService::~UserService() = default;

// The pointer leads into the map. Adding other users does not move it, but a new record for the
// same uid changes what it shows, and it must not outlive this service.
const proto::User* UserService::user(std::int64_t uid) const {
    const auto found = _users.find(uid);
    return found == _users.end() ? nullptr : &found->second;
}

bool UserService::loadingContacts() const {
    return _contactsFlight->running();
}

// Stored records replace held ones without a comparison of stamps, so this belongs before newer
// data arrives. The sweep offset is not restored, so the first sweep of this object starts at 0.
void UserService::hydrateFromDb() {
    auto& db = _account.db();
    for (auto& [uid, user] : db.getAllUsers()) {
        _users.insert_or_assign(uid, std::move(user));
    }
    for (auto& [uid, contact] : db.getAllContacts()) {
        _contacts.insert_or_assign(uid, std::move(contact));
    }
}

// Changes memory only: the database write and the rebuild are left to the caller.
void UserService::cacheUser(const proto::User& user) {
    putUser(user);
    // A contact carries its own copy of the profile, which putUser() does not reach.
    if (auto held = _contacts.find(user.uid()); held != _contacts.end()) {
        held->second.setUser(user);
    }
}

void UserService::putUser(const proto::User& user) {
    _users.insert_or_assign(user.uid(), user);
}

// ---- the contacts sweep

QCoro::Task<void> UserService::loadContacts() {
    // Asks the run in progress for another round, as its current sweep may already be past the
    // change that prompted this call. Several calls during one sweep still add a single round.
    if (_contactsFlight->running()) {
        _rerunContacts = true;
    }
    std::function<QCoro::Task<void>()> work = [this] { return runContacts(); };
    co_await _contactsFlight->join(work);
}

QCoro::Task<void> UserService::runContacts() {
    const auto self = vexo::weak(this);
    do {
        // Cleared before the sweep, not after it, so that a request arriving while the sweep waits
        // for a page is still seen by the loop condition.
        _rerunContacts = false;
        auto swept = sweepContacts();
        // The weak handle is tested first in the loop condition, because the account and the flag
        // are reached through this object.
        co_await std::move(swept);
    } while (self && !_account.gone() && _rerunContacts);
}

QCoro::Task<void> UserService::sweepContacts() {
    const auto self = vexo::weak(this);
    _account.rebuild();
    try {
        std::int64_t offset = _contactsOffset;
        // Only a sweep that starts at 0 collects the whole roster in `seen`. One that continues
        // from a later offset must not remove the contacts it did not meet.
        const bool full = offset == 0;
        std::set<std::int64_t> seen;
        for (;;) {
            proto::ListContactsReq request;
            request.setOffset(offset);
            auto listing = _account.client().listContacts(request);
            const proto::ListContactsResp page = co_await std::move(listing);
            // The object may have been destroyed or the account closed during the await, so this
            // comes before any member is written.
            if (!self || _account.gone()) {
                co_return;
            }
            for (const auto& contact : page.contacts()) {
                if (!contact.hasUser()) {
                    continue;
                }
                seen.insert(contact.user().uid());
                applyContact(contact);
            }
            offset = page.offset();
            // Stored once the page has been applied, so that a sweep which fails on a later page
            // is continued from here by the next one.
            _contactsOffset = offset;
            if (!page.hasRemaining()) {
                break;
            }
        }
        if (full) {
            // Drops contacts that were not listed, unless their stamp is at or past the final
            // offset, as with one added while the sweep ran. With a final offset of 500, an
            // unlisted contact stamped 480 goes, and one stamped 500 or 510 stays.
            std::erase_if(_contacts, [&](const auto& entry) {
                return !seen.contains(entry.first) && entry.second.lastUpdated() < offset;
            });
            std::vector<std::int64_t> kept;
            for (const auto& [uid, contact] : _contacts) {
                kept.push_back(uid);
            }
            // The database gets the surviving uids and the same offset, so that its roster can
            // follow the one in memory.
            _account.db().reconcileContacts(kept, offset);
        }
    } catch (...) {
        // A failed sweep ends quietly; the pages it applied stay.
    }
    // Also reached after a failure, since pages applied before it have already changed the maps.
    if (self && !_account.gone()) {
        _account.rebuild();
    }
}

// Shared by the sweep, addContact() and callers of the peer interface. It does not rebuild, so a
// caller must do that once its batch is in.
void UserService::applyContact(const proto::Contact& contact) {
    if (!contact.hasUser()) {
        return;
    }
    const std::int64_t uid = contact.user().uid();
    // Only a strictly older record is ignored, deletions included: against a held stamp of 100, 99
    // is dropped and 100 is applied.
    if (const auto held = _contacts.find(uid);
        held != _contacts.end() && contact.lastUpdated() < held->second.lastUpdated()) {
        return;
    }
    // Removes the roster entry but leaves the profile in the user map, where dialogs can still
    // find the name.
    if (contact.deleted()) {
        _contacts.erase(uid);
        _account.db().deleteContact(uid);
        return;
    }
    _contacts.insert_or_assign(uid, contact);
    putUser(contact.user());
    _account.db().upsertContact(contact);
}

// ---- profiles

QCoro::Task<bool> UserService::fetch(std::vector<std::int64_t> uids) {
    // An empty list sends no request; hydrate() relies on this when nothing is missing.
    if (uids.empty()) {
        co_return false;
    }
    const auto self = vexo::weak(this);
    try {
        proto::ListUsersByIdReq request;
        QList<std::int32_t> asked;
        for (const auto uid : uids) {
            // The request carries 32-bit uids, so the values must fit that range.
            asked.push_back(static_cast<std::int32_t>(uid));
        }
        request.setUids(asked);
        auto listing = _account.client().listUsersById(request);
        const proto::ListUsersByIdResp answer = co_await std::move(listing);
        if (!self || _account.gone()) {
            co_return false;
        }
        for (const auto& user : answer.users()) {
            putUser(user);
            // Lets the session take over the new record too, in case it concerns the signed-in
            // user.
            _account.auth().refreshUser(user);
        }
        // Marks all the uids asked for, even those the service returned nothing for, so that
        // hydrate() does not ask again. A failed request marks none and can be repeated.
        _fetched.insert(uids.begin(), uids.end());
        _account.db().upsertUsers(answer.users());
        co_return !answer.users().empty();
    } catch (...) {
        // Failure and an empty answer look the same to the caller: nothing came back.
        co_return false;
    }
}

// Unlike hydrate(), this ignores what was fetched before and asks for each distinct uid again.
QCoro::Task<bool> UserService::refresh(std::vector<std::int64_t> uids) {
    const auto self = vexo::weak(this);
    auto fetching = fetch(distinctPositive(uids));
    const bool any = co_await std::move(fetching);
    if (any && self && !_account.gone()) {
        _account.rebuild();
    }
    co_return any;
}

QCoro::Task<void> UserService::refreshProfiles(std::vector<std::int64_t> uids) {
    auto refreshing = refresh(std::move(uids));
    co_await std::move(refreshing);
}

QCoro::Task<bool> UserService::hydrate(std::vector<std::int64_t> uids) {
    std::vector<std::int64_t> wanted;
    for (const auto uid : distinctPositive(uids)) {
        const proto::User* held = user(uid);
        // A uid is asked for if it was never fetched and its profile is absent or has no nickname.
        // The caller does the rebuild, as fetch() makes none.
        if (!_fetched.contains(uid) && (!held || held->nickname().isEmpty())) {
            wanted.push_back(uid);
        }
    }
    return fetch(std::move(wanted));
}

std::vector<std::int64_t> UserService::catchUpProfileUids() const {
    std::vector<std::int64_t> uids;
    for (const auto& [uid, user] : _users) {
        if (!_contacts.contains(uid)) {
            uids.push_back(uid);
        }
    }
    return uids;
}

bool UserService::isBotUser(std::int64_t uid) const {
    const proto::User* held = user(uid);
    return held && held->type() == proto::UserType::bot;
}

bool UserService::isOfficialUser(std::int64_t uid) const {
    const proto::User* held = user(uid);
    return held && held->type() == proto::UserType::admin;
}

// ---- edits

// The field is built as its variant first: a converted temporary argument of a coroutine call
// is destroyed twice by g++ 12.
QCoro::Task<void> UserService::updateNickname(QString nickname) {
    proto::UpdateUserReqField field = proto::UpdateUserReqFieldNickname{std::move(nickname)};
    // Not a coroutine itself: it hands back the task of sendUpdate(), which has taken the field by
    // value, so the local may end here.
    return sendUpdate(std::move(field));
}

QCoro::Task<void> UserService::updateBio(QString bio) {
    proto::UpdateUserReqField field = proto::UpdateUserReqFieldBio{std::move(bio)};
    return sendUpdate(std::move(field));
}

QCoro::Task<void> UserService::updateAvatar(QByteArray image) {
    const auto self = vexo::weak(this);
    if (!_avatarUploader) {
        throw std::logic_error("UserService: no avatar uploader is wired");
    }
    const auto& own = _account.auth().user();
    // Read before the upload is awaited. Uid 42 gives the prefix "avatar:user:42"; with nobody
    // signed in the number is 0.
    const std::int64_t uid = own ? own->uid() : 0;
    QString uploadId = QStringLiteral("avatar:user:") + QString::number(uid);
    auto uploading = _avatarUploader(std::move(image), std::move(uploadId));
    // Awaited into a named value: g++ 12 destroys an awaited result inside a braced temporary
    // twice.
    proto::Avatar avatar = co_await std::move(uploading);
    proto::UpdateUserReqField field = proto::UpdateUserReqFieldAvatar{std::move(avatar)};
    // The upload can take long, so the object is checked again before sendUpdate() is called on
    // it.
    if (!self || _account.gone()) {
        co_return;
    }
    auto updating = sendUpdate(std::move(field));
    co_await std::move(updating);
}

QCoro::Task<void> UserService::sendUpdate(proto::UpdateUserReqField field) {
    const auto self = vexo::weak(this);
    proto::UpdateUserReq request;
    request.setField(std::move(field));
    auto updating = _account.client().updateUser(request);
    const proto::UpdateUserResp answer = co_await std::move(updating);
    if (self && !_account.gone()) {
        applyUpdateUser(answer);
    }
}

// Session, map and database take the record before the rebuild, so that screens redrawn by it read
// the new values. An answer without a user changes nothing.
void UserService::applyUpdateUser(const proto::UpdateUserResp& response) {
    if (!response.hasUser()) {
        vexo::Log::tag(QStringLiteral("user"))
            .w(QStringLiteral("updateUser response: user is unset"));
        return;
    }
    const proto::User& user = response.user();
    _account.auth().refreshUser(user);
    putUser(user);
    _account.db().upsertUser(user);
    _account.rebuild();
}

QCoro::Task<void> UserService::addContact(std::int64_t uid) {
    const auto self = vexo::weak(this);
    proto::AddContactReq request;
    request.setUid(static_cast<std::int32_t>(uid));
    auto adding = _account.client().addContact(request);
    const proto::AddContactResp answer = co_await std::move(adding);
    if (!self || _account.gone()) {
        co_return;
    }
    if (answer.hasContact()) {
        applyContact(answer.contact());
    }
    // Rebuilds even if the answer held no contact.
    _account.rebuild();
}

QCoro::Task<std::optional<proto::User>> UserService::searchUser(QString query) {
    const auto self = vexo::weak(this);
    proto::SearchUserReq request;
    request.setQuery(std::move(query));
    auto searching = _account.client().searchUser(request);
    const proto::SearchUserResp answer = co_await std::move(searching);
    // Works on the local answer, so the caller gets the result even if this service has gone
    // meanwhile; only the caching below is then skipped. No rebuild follows.
    if (!answer.hasUser()) {
        co_return std::nullopt;
    }
    proto::User found = answer.user();
    if (self && !_account.gone()) {
        putUser(found);
        _account.db().upsertUser(found);
    }
    co_return found;
}

} // namespace tovik
