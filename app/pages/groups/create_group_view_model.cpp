/*
 * Holds the logic of picking contacts and creating a group from them, along with the fault wording
 * and contact filter it uses. Toggling and filtering go through `ContactChoice` and then notify
 * listeners, which read the state back. `create` checks the input, marks itself busy, awaits the
 * account's request, and then either records a fault or closes the screen and opens the new chat.
 * As the screen can go away during the request, members are touched afterwards only once the weak
 * handle has been checked.
 */
#include "app/pages/groups/create_group_view_model.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/rpc_error_text.h"

#include <algorithm>

namespace tovik {

// `failure` is read only for `failed`; the other faults are worded without it and may come with a
// null pointer.
QString groupFormFaultText(GroupFormFault fault, const std::exception_ptr& failure,
                           const AppLocalizations& texts) {
    switch (fault) {
    case GroupFormFault::nameRequired:
        return texts.groupNameRequired();
    case GroupFormFault::noMemberChosen:
        return texts.selectAtLeastOneMember();
    case GroupFormFault::failed:
        break;
    }
    return rpcErrorText(texts, failure);
}

// Only the user's side is lowered here, so `query` must already be lower case, as `setQuery` makes
// it. For example "an" finds the nickname "Hanna", and "12" finds uid 5123.
bool contactMatches(const proto::User& user, const QString& query) {
    if (query.isEmpty()) {
        return true;
    }
    return user.nickname().toLower().contains(query) || user.username().toLower().contains(query) ||
           QString::number(user.uid()).contains(query);
}

bool ContactChoice::isSelected(std::int64_t uid) const {
    return std::find(_selected.begin(), _selected.end(), uid) != _selected.end();
}

// Erasing keeps the order of the rest and choosing again appends: from 5, 8, 9, toggling 8 gives
// 5, 9, and toggling it once more gives 5, 9, 8.
void ContactChoice::toggle(std::int64_t uid) {
    const auto found = std::find(_selected.begin(), _selected.end(), uid);
    if (found != _selected.end()) {
        _selected.erase(found);
    } else {
        _selected.push_back(uid);
    }
}

std::vector<proto::User> ContactChoice::visible(std::vector<proto::User> users) const {
    std::erase_if(users, [this](const proto::User& user) { return !contactMatches(user, _query); });
    return users;
}

CreateGroupViewModel::CreateGroupViewModel(std::shared_ptr<GroupsAccount> account,
                                           std::function<void(const QString&)> openDialog,
                                           std::function<void()> close)
    : _account(std::move(account)), _openDialog(std::move(openDialog)), _close(std::move(close)) {
    // Passes account changes on to this object's listeners, so a changed contact list reaches the
    // view.
    addDispose(vexo::subscribe(_account->changes(), [this] { notifyListeners(); }));
}

CreateGroupViewModel::~CreateGroupViewModel() {
    dispose();
}

std::vector<proto::User> CreateGroupViewModel::visibleContacts() const {
    return _choice.visible(_account->contacts());
}

void CreateGroupViewModel::toggle(std::int64_t uid) {
    _choice.toggle(uid);
    notifyListeners();
}

void CreateGroupViewModel::setQuery(const QString& text) {
    _choice.setQuery(text);
    notifyListeners();
}

QCoro::Task<void> CreateGroupViewModel::create(QString name) {
    const auto self = vexo::weak(this);
    // Ignores a second submit while a request runs, and also after a success, since the flag is
    // then never cleared.
    if (_creating) {
        co_return;
    }
    name = name.trimmed();
    if (name.isEmpty() || _choice.selected().empty()) {
        // An empty name is reported first, even if nobody is chosen either.
        _fault = name.isEmpty() ? GroupFormFault::nameRequired : GroupFormFault::noMemberChosen;
        _failure = nullptr;
        notifyListeners();
        co_return;
    }
    _creating = true;
    _fault.reset();
    _failure = nullptr;
    notifyListeners();
    std::exception_ptr failure;
    std::optional<proto::Group> group;
    try {
        group = co_await _account->createGroup(name, _choice.selected());
    } catch (...) {
        failure = std::current_exception();
    }
    // The view model may have been destroyed during the await. The outcome is kept in locals up to
    // here so that no member is used before this check.
    if (!self) {
        co_return;
    }
    if (failure) {
        _fault = GroupFormFault::failed;
        _failure = failure;
        _creating = false;
        notifyListeners();
        co_return;
    }
    // The creating flag stays: the screen is closing.
    const auto account = _account;
    // Closing may destroy this object, so what is needed afterwards is copied into the coroutine
    // first.
    const auto openDialog = _openDialog;
    if (_close) {
        _close();
    }
    if (group) {
        // Without a dialog id for the new group, the screen just closes and no chat is opened.
        if (const auto dialogId = account->groupDialogId(group->gid()); dialogId && openDialog) {
            openDialog(*dialogId);
        }
    }
}

} // namespace tovik
