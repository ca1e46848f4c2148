#pragma once

#include "app/pages/groups/groups_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// Why the name form of a group stopped before or after its request.
enum class GroupFormFault {
    nameRequired,   // the trimmed name is empty
    noMemberChosen, // nobody was chosen
    failed,         // the request failed: worded by `rpcErrorText`
};

class AppLocalizations;

// The text under a group name field for `fault` (and the request's failure).
QString groupFormFaultText(GroupFormFault fault, const std::exception_ptr& failure,
                           const AppLocalizations& texts);

// Whether `user` matches a contact filter: the lower-cased nickname or user name contains
// `query`, or the uid's decimal text does. An empty query matches everyone.
bool contactMatches(const proto::User& user, const QString& query);

// Contacts being picked: those chosen, in the order chosen, and the filter over a list.
class ContactChoice {
public:
    const std::vector<std::int64_t>& selected() const { return _selected; }
    bool isSelected(std::int64_t uid) const;
    void toggle(std::int64_t uid);
    // Stored lower-cased, not trimmed.
    void setQuery(const QString& text) { _query = text.toLower(); }
    // Those of `users` the filter lets through, in their order.
    std::vector<proto::User> visible(std::vector<proto::User> users) const;

private:
    std::vector<std::int64_t> _selected;
    QString _query;
};

// The create-group screen without its widgets: the chosen contacts in the order chosen, the
// filter, and the create request that closes the screen and opens the new group's chat.
class CreateGroupViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    // `openDialog` gets the new group's dialog id; `close` pops the screen.
    CreateGroupViewModel(std::shared_ptr<GroupsAccount> account,
                         std::function<void(const QString&)> openDialog,
                         std::function<void()> close);
    ~CreateGroupViewModel() override;

    bool shown() const { return _account->current(); }
    // Every contact, and those the filter lets through, in the contact map's order.
    std::vector<proto::User> contacts() const { return _account->contacts(); }
    std::vector<proto::User> visibleContacts() const;
    const std::vector<std::int64_t>& selected() const { return _choice.selected(); }
    bool isSelected(std::int64_t uid) const { return _choice.isSelected(uid); }
    bool creating() const { return _creating; }
    std::optional<GroupFormFault> fault() const { return _fault; }
    std::exception_ptr failure() const { return _failure; }

    void toggle(std::int64_t uid);
    // Stored lower-cased, not trimmed.
    void setQuery(const QString& text);
    QCoro::Task<void> create(QString name);

private:
    std::shared_ptr<GroupsAccount> _account;
    std::function<void(const QString&)> _openDialog;
    std::function<void()> _close;
    ContactChoice _choice;
    bool _creating = false;
    std::optional<GroupFormFault> _fault;
    std::exception_ptr _failure;
};

} // namespace tovik
