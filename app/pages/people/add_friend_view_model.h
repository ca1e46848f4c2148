#pragma once

#include "app/pages/people/people_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// Why the add-friend screen shows an error line.
enum class AddFriendFault {
    failed,    // a search or an add failed: worded by `rpcErrorText`
    forbidden, // the service refused the add (403): "Cannot add this user"
};

// Finds a user by uid or handle and adds them as a contact. A customer only ever finds
// official accounts; a staff account finds whoever the service returns.
class AddFriendViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    AddFriendViewModel(std::shared_ptr<PeopleAccount> account, std::function<void()> close,
                       PeopleContext::Tell tell);
    ~AddFriendViewModel() override;

    bool shown() const { return _account->current(); }
    bool staff() const { return _account->staff(); }
    const std::optional<proto::User>& found() const { return _found; }
    bool searched() const { return _searched; }
    bool searching() const { return _searching; }
    bool adding() const { return _adding; }
    bool notFound() const { return _searched && !_found && !_searching; }
    bool foundIsContact() const { return _found && _account->isContact(_found->uid()); }
    std::optional<AddFriendFault> fault() const { return _fault; }
    std::exception_ptr failure() const { return _failure; }

    QCoro::Task<void> search(QString query);
    QCoro::Task<void> add();

private:
    void setFault(std::optional<AddFriendFault> fault, std::exception_ptr failure);

    std::shared_ptr<PeopleAccount> _account;
    std::function<void()> _close;
    PeopleContext::Tell _tell;
    std::optional<proto::User> _found;
    bool _searched = false;
    bool _searching = false;
    bool _adding = false;
    std::optional<AddFriendFault> _fault;
    std::exception_ptr _failure;
    int _searchRun = 0;
};

// "Send Message" of a profile: the one-to-one dialog, then the page closes unless it lies in a
// detail pane, then the chat opens.
QCoro::Task<void> sendMessageTo(PeopleAccount& account, std::int64_t uid,
                                std::function<void()> closeUnlessInPane,
                                std::function<void(const QString&)> openChat);

} // namespace tovik
