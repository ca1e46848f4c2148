#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/users/avatar_uploader.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/user_service.h"
#include "vexo/src/async/weak.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vexo {
class SingleFlight;
}

namespace tovik {

class AccountSession;

// The account's user profiles and contact roster, kept by uid in memory and in the account
// database. The roster is swept from the service; missing profiles are fetched on demand. Screens
// read the two maps and learn of changes through the account session's rebuild.
class UserService final : public UserPeer, public vexo::HasWeak {
public:
    explicit UserService(AccountSession& account);
    ~UserService() override;
    UserService(const UserService&) = delete;
    UserService& operator=(const UserService&) = delete;

    const std::map<std::int64_t, proto::User>& usersById() const { return _users; }
    const std::map<std::int64_t, proto::Contact>& contactsById() const { return _contacts; }
    const proto::User* user(std::int64_t uid) const;
    // Where the contacts sweep of this graph continues; 0 until a sweep ended a page.
    std::int64_t contactsOffset() const { return _contactsOffset; }
    bool loadingContacts() const;

    // Start-up: every stored user and contact.
    void hydrateFromDb();
    // Puts a record into the user map as it is, without comparing stamps (the signed-in user, a
    // profile the service pushed). A contact of that uid takes the record too.
    void cacheUser(const proto::User& user);

    // One contacts sweep at a time; a call during a sweep asks for one more after it. Failures
    // end a sweep quietly.
    QCoro::Task<void> loadContacts();
    void applyContact(const proto::Contact& contact) override;

    // Fetches the profiles of `uids` and rebuilds when any came back.
    QCoro::Task<bool> refresh(std::vector<std::int64_t> uids);
    // `refresh` for the catch-up.
    QCoro::Task<void> refreshProfiles(std::vector<std::int64_t> uids);
    // Fetches only profiles that are missing or nameless and were not asked for yet.
    QCoro::Task<bool> hydrate(std::vector<std::int64_t> uids);
    // The users held without a contact entry, in uid order.
    std::vector<std::int64_t> catchUpProfileUids() const;

    bool isBotUser(std::int64_t uid) const override;
    bool isOfficialUser(std::int64_t uid) const;

    // Profile edits of the signed-in user; failures reach the caller and change nothing.
    QCoro::Task<void> updateNickname(QString nickname);
    QCoro::Task<void> updateBio(QString bio);
    QCoro::Task<void> updateAvatar(QByteArray image);
    void setAvatarUploader(AvatarUploader uploader) { _avatarUploader = std::move(uploader); }

    QCoro::Task<void> addContact(std::int64_t uid);
    QCoro::Task<std::optional<proto::User>> searchUser(QString query);

    // What the dialogs and the notification dispatch ask of the users.
    QCoro::Task<bool> hydrateUsers(std::vector<std::int64_t> uids) override {
        return hydrate(std::move(uids));
    }
    void applyUser(const proto::User& record) override { cacheUser(record); }
    const proto::User* knownUser(std::int64_t uid) const override { return user(uid); }

private:
    QCoro::Task<void> runContacts();
    QCoro::Task<void> sweepContacts();
    QCoro::Task<bool> fetch(std::vector<std::int64_t> uids);
    QCoro::Task<void> sendUpdate(proto::UpdateUserReqField field);
    void applyUpdateUser(const proto::UpdateUserResp& response);
    void putUser(const proto::User& user);
    // Whether the graph was logged out or disposed (its database is closed).

    AccountSession& _account;
    std::map<std::int64_t, proto::User> _users;
    std::map<std::int64_t, proto::Contact> _contacts;
    std::set<std::int64_t> _fetched;
    std::unique_ptr<vexo::SingleFlight> _contactsFlight;
    bool _rerunContacts = false;
    std::int64_t _contactsOffset = 0;
    AvatarUploader _avatarUploader;
};

} // namespace tovik
