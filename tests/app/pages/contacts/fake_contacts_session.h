#pragma once

#include "app/pages/contacts/contacts_session.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/emitter.h"

#include <QCoreApplication>

#include <map>
#include <stdexcept>
#include <vector>

namespace tovik::test {

// A contacts session held in memory. Member loads wait until the test settles them (or settle
// at once with `instantMembers`), so a test can notify while one runs.
class FakeContactsSession final : public ContactsSession {
public:
    vexo::Emitter& changes() override { return changed; }
    bool current() const override { return isCurrent; }
    bool staff() const override { return isStaff; }
    std::vector<ContactEntry> contacts() const override { return contactList; }
    std::vector<GroupEntry> groups() const override { return groupList; }
    std::optional<int> cachedMemberCount(std::int64_t gid) override {
        const auto found = members.find(gid);
        return found == members.end() ? std::nullopt : std::optional(found->second);
    }

    QCoro::Task<void> loadMembers(std::int64_t gid) override {
        memberLoads.push_back(gid);
        if (instantMembers) {
            members[gid] = instantMembers;
            co_return;
        }
        vexo::Promise<void> pending;
        pendingLoads[gid].push_back(pending);
        co_await pending.result();
    }

    QCoro::Task<QString> dialogWithUser(std::int64_t uid) override {
        co_return QStringLiteral("u%1").arg(uid);
    }

    QCoro::Task<std::optional<QString>> dialogOfGroup(std::int64_t gid) override {
        groupLookups.push_back(gid);
        const auto found = groupDialogs.find(gid);
        co_return found == groupDialogs.end() ? std::nullopt : std::optional(found->second);
    }

    // Settles the oldest running load of the group, with a member count or with a failure, and
    // lets everything that waited on it run.
    void finishLoad(std::int64_t gid, std::optional<int> count) {
        auto& queue = pendingLoads.at(gid);
        if (queue.empty()) {
            throw std::logic_error("no member load of the group runs");
        }
        vexo::Promise<void> pending = queue.front();
        queue.erase(queue.begin());
        if (count) {
            members[gid] = *count;
            pending.complete();
        } else {
            pending.fail(std::make_exception_ptr(std::runtime_error("403 hidden")));
        }
        // Promises resume their waiters from the event loop, one hop per await.
        for (int hop = 0; hop < 8; ++hop) {
            QCoreApplication::processEvents();
        }
    }

    vexo::PublicEmitter changed;
    bool isCurrent = true;
    bool isStaff = true;
    std::vector<ContactEntry> contactList;
    std::vector<GroupEntry> groupList;
    std::map<std::int64_t, int> members;
    std::map<std::int64_t, QString> groupDialogs;
    int instantMembers = 0;
    std::vector<std::int64_t> memberLoads;
    std::vector<std::int64_t> groupLookups;
    std::map<std::int64_t, std::vector<vexo::Promise<void>>> pendingLoads;
};

inline ContactEntry contactOf(std::int64_t uid, QString nickname, QString username,
                              bool official = false) {
    ContactEntry entry;
    entry.uid = uid;
    entry.nickname = std::move(nickname);
    entry.username = std::move(username);
    entry.official = official;
    return entry;
}

} // namespace tovik::test
