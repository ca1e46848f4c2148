/*
 * Answers the people screens from public members that a test fills in beforehand and reads back
 * afterwards. searchUser() and addContact() note the request first and then throw `failure` if it
 * is set, so refused requests are counted as well. Both share that one member, so a test in which
 * only the add fails sets it between the two calls.
 */
#pragma once

#include "app/pages/people/people_account.h"

#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace tovik::test {

// A scripted account for the people screens.
class FakePeopleChanges final : public vexo::Emitter {};

class FakePeopleAccount final : public PeopleAccount {
public:
    vexo::Emitter& changes() override { return emitter; }
    bool current() const override { return true; }
    std::int64_t selfUid() const override { return 1; }
    bool staff() const override { return isStaff; }
    const proto::User* knownUser(std::int64_t uid) const override {
        const auto found = users.find(uid);
        // Points into `users`, so it holds until that entry is erased.
        return found == users.end() ? nullptr : &found->second;
    }
    bool isContact(std::int64_t uid) const override { return contacts.contains(uid); }
    QCoro::Task<std::optional<proto::User>> searchUser(QString query) override {
        queries << query;
        if (failure) {
            // Thrown inside a coroutine, so the caller meets it on awaiting the task.
            std::rethrow_exception(failure);
        }
        std::optional<proto::User> copy = answer; // QCoro moves what co_return names
        co_return copy;
    }
    QCoro::Task<void> addContact(std::int64_t uid) override {
        added.push_back(uid);
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    QCoro::Task<QString> directDialog(std::int64_t uid) override {
        co_return QStringLiteral("p") + QString::number(uid);
    }

    FakePeopleChanges emitter;
    bool isStaff = false;
    std::set<std::int64_t> contacts;
    std::map<std::int64_t, proto::User> users;
    std::optional<proto::User> answer;
    std::exception_ptr failure;
    QStringList queries;
    std::vector<std::int64_t> added;
};

} // namespace tovik::test
