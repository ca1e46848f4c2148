#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

// One contact as the contacts panel lists it.
struct ContactEntry {
    std::int64_t uid = 0;
    QString nickname;
    QString username;
    // An official (staff) account.
    bool official = false;
    bool bot = false;
    std::optional<proto::FileInfo> avatarFile;
};

// One group of the account as the contacts panel lists it.
struct GroupEntry {
    std::int64_t gid = 0;
    QString name;
    // When the group's member list last changed; its members are asked for again after it moves.
    std::int64_t memberStamp = 0;
    std::optional<proto::FileInfo> avatarFile;
};

// What the contacts panel reads of the account that was current when it was made, and asks of
// it. After a logout `current` turns false and the panel lists nothing. The application answers
// it from the account's services, tests and pictures from a fake.
class ContactsSession {
public:
    virtual ~ContactsSession() = default;

    // Notifies after the contacts, the groups or their member lists may have changed.
    virtual vexo::Emitter& changes() = 0;
    virtual bool current() const = 0;
    // Whether the signed-in user is a staff account (it sees every contact and may create groups).
    virtual bool staff() const = 0;
    // Every contact, in the roster's order.
    virtual std::vector<ContactEntry> contacts() const = 0;
    // The account's groups, in their order.
    virtual std::vector<GroupEntry> groups() const = 0;
    // The number of members in the cached list of the group; none while nothing is cached.
    virtual std::optional<int> cachedMemberCount(std::int64_t gid) = 0;
    // Loads the member list of the group (it lands in the cache); fails with the service's
    // refusal.
    virtual QCoro::Task<void> loadMembers(std::int64_t gid) = 0;
    // The one-to-one dialog with the user, created on the service when there is none yet.
    virtual QCoro::Task<QString> dialogWithUser(std::int64_t uid) = 0;
    // The dialog of the group: looked up in the list, and again after reloading the list; none
    // when it is still missing.
    virtual QCoro::Task<std::optional<QString>> dialogOfGroup(std::int64_t gid) = 0;
};

} // namespace tovik
