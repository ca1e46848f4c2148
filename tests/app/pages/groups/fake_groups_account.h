/*
 * Stands in for the live account behind the group screens by answering from public fields that a
 * test fills before or during a run. A request coroutine writes its log line first and then awaits
 * a shared gate, so a request that fails is still recorded. Member listing is the exception: it
 * has its own hold and its own failure, which lets a test delay or refuse the list while other
 * requests pass. Requests do not change the stored groups or users, and only a rebuild raises the
 * change notification without the test's help.
 */
#pragma once

#include "app/pages/groups/groups_account.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/async/promise.h"

#include <QStringList>

#include <map>

namespace tovik::test {

// An emitter whose notification the test triggers.
class FakeGroupsChanges final : public vexo::Emitter {
public:
    void notify() { notifyListeners(); }
};

// A scripted account for the group screens: it records what they ask, in order, in `log`, and
// each request fails with `failure` when one is set.
class FakeGroupsAccount final : public GroupsAccount {
public:
    FakeGroupsAccount() { live = true; }

    vexo::Emitter& changes() override { return emitter; }
    bool current() const override { return live; }
    std::int64_t selfUid() const override { return self; }
    bool staff() const override { return isStaff; }
    int catchUps() const override { return catchUpCount; }
    const proto::Group* group(std::int64_t gid) const override {
        const auto found = groups.find(gid);
        return found == groups.end() ? nullptr : &found->second;
    }
    const proto::User* knownUser(std::int64_t uid) const override {
        const auto found = users.find(uid);
        return found == users.end() ? nullptr : &found->second;
    }
    std::vector<proto::User> contacts() const override {
        std::vector<proto::User> list;
        for (const auto uid : contactUids) {
            // The lookup throws for a uid without a user, so contacts are best added through
            // addUser, which stores the user before listing the uid.
            list.push_back(users.at(uid));
        }
        return list;
    }
    std::optional<QString> groupDialogId(std::int64_t gid) const override {
        const auto found = dialogs.find(gid);
        return found == dialogs.end() ? std::nullopt : std::optional(found->second);
    }
    // The gid is ignored here and in listMembers, so one scripted roster serves whatever group is
    // asked about.
    Members cachedMembers(std::int64_t) override { return cache; }
    std::optional<proto::GroupMemberRole> storedRole(std::int64_t) override { return {}; }
    QCoro::Task<Members> listMembers(std::int64_t) override {
        // Logged before the hold, so a test can see that the request has started while its answer
        // is still pending.
        log << QStringLiteral("list");
        if (listHold) {
            co_await *listHold;
        }
        // Checked after the hold, so a failure set while the request waits still takes effect once
        // the gate opens.
        if (listFailure) {
            std::rethrow_exception(listFailure);
        }
        Members copy = listed; // QCoro moves what co_return names
        co_return copy;
    }
    void forgetMembers(std::int64_t) override { log << QStringLiteral("forget"); }

    QCoro::Task<std::optional<proto::Group>> createGroup(QString name,
                                                         std::vector<std::int64_t> uids) override {
        QStringList chosen;
        for (const auto uid : uids) {
            chosen << QString::number(uid);
        }
        // Name "Tea" with uids 2 and 3 logs "create Tea [2,3]". Both values go into one arg call,
        // which substitutes in a single pass, so a "%2" inside the name stays as typed.
        log << QStringLiteral("create %1 [%2]").arg(name, chosen.join(QLatin1Char(',')));
        co_await gate();
        // The scripted group is copied so that it survives for a later create; left unset, it
        // makes the request answer with no group.
        std::optional<proto::Group> copy = created;
        co_return copy;
    }
    QCoro::Task<std::optional<proto::Group>> updateGroup(proto::UpdateGroupReq request) override {
        // Only the index of the request's field is logged, and its new value is not applied: the
        // answer is the stored group as it stands, or nothing for an unknown gid.
        log << QStringLiteral("update %1").arg(request.field().index());
        co_await gate();
        co_return group(request.gid()) ? std::optional(*group(request.gid())) : std::nullopt;
    }
    QCoro::Task<void> updateAvatar(std::int64_t, QByteArray) override {
        log << QStringLiteral("avatar");
        co_await gate();
    }
    QCoro::Task<void> leaveGroup(std::int64_t gid) override {
        log << QStringLiteral("leave %1").arg(gid);
        co_await gate();
    }
    QCoro::Task<void> dismissGroup(std::int64_t gid) override {
        log << QStringLiteral("dismiss %1").arg(gid);
        co_await gate();
    }
    void dropDialog(const QString& dialogId) override { log << QStringLiteral("drop ") + dialogId; }
    void rebuild() override {
        log << QStringLiteral("rebuild");
        // Notifying after the log line keeps anything the listeners request in turn behind
        // "rebuild" in the log.
        emitter.notify();
    }
    QCoro::Task<void> setMemberRole(std::int64_t, std::int64_t uid,
                                    proto::GroupMemberRole role) override {
        log << QStringLiteral("role %1 %2").arg(uid).arg(static_cast<int>(role));
        co_await gate();
    }
    QCoro::Task<void> removeMembers(std::int64_t, std::vector<std::int64_t> uids) override {
        // Only the first uid is logged, so the list must hold at least one.
        log << QStringLiteral("remove %1").arg(uids.front());
        co_await gate();
    }
    QCoro::Task<void> addMembers(std::int64_t, std::vector<std::int64_t> uids) override {
        log << QStringLiteral("add %1").arg(uids.size());
        co_await gate();
    }

    // Completes at once, or fails with `failure`.
    QCoro::Task<void> gate() {
        // The exception surfaces where the request awaits the gate. It stays set, so later
        // requests fail too until the test clears it.
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }

    void addUser(std::int64_t uid, const QString& nickname, bool contact = true,
                 const QString& username = {}) {
        proto::User user;
        // The message takes a 32-bit uid while the map key keeps 64 bits, so test uids have to fit
        // in 32 bits to match.
        user.setUid(static_cast<std::int32_t>(uid));
        user.setNickname(nickname);
        user.setUsername(username);
        users[uid] = user;
        // Passing false gives a user who can be looked up by uid but is not offered among the
        // contacts.
        if (contact) {
            contactUids.push_back(uid);
        }
    }

    FakeGroupsChanges emitter;
    bool live = true;
    std::int64_t self = 1;
    bool isStaff = false;
    int catchUpCount = 0;
    // When set, a member list answers only once it opens.
    Gate* listHold = nullptr;
    std::map<std::int64_t, proto::Group> groups;
    std::map<std::int64_t, proto::User> users;
    std::vector<std::int64_t> contactUids;
    std::map<std::int64_t, QString> dialogs;
    // Independent of `listed`: a finished list request does not fill the cache, so a test sets
    // each one separately.
    Members cache;
    Members listed;
    std::optional<proto::Group> created;
    std::exception_ptr failure;
    std::exception_ptr listFailure;
    QStringList log;
};

} // namespace tovik::test
