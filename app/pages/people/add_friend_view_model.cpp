/*
 * Runs the requests behind the add-friend screen and keeps their outcome for a view to read. A
 * search or an add that goes ahead sets its busy flag and notifies before it awaits the account,
 * so the waiting state can be drawn. The model may be destroyed during the await, hence the weak
 * handle tested before members are touched again. A free coroutine at the end turns a uid into an
 * open chat.
 */
#include "app/pages/people/add_friend_view_model.h"

#include "app/core/records/record_extensions.h"
#include "app/net/rpc_exceptions.h"

namespace tovik {
namespace {

constexpr int kAddFriendForbidden = 403;

} // namespace

AddFriendViewModel::AddFriendViewModel(std::shared_ptr<PeopleAccount> account,
                                       std::function<void()> close, PeopleContext::Tell tell)
    : _account(std::move(account)), _close(std::move(close)), _tell(std::move(tell)) {
    // shown(), staff() and foundIsContact() read through to the account, so its changes count as
    // changes of this model.
    addDispose(vexo::subscribe(_account->changes(), [this] { notifyListeners(); }));
}

AddFriendViewModel::~AddFriendViewModel() {
    dispose();
}

void AddFriendViewModel::setFault(std::optional<AddFriendFault> fault, std::exception_ptr failure) {
    _fault = fault;
    _failure = std::move(failure);
}

QCoro::Task<void> AddFriendViewModel::search(QString query) {
    const auto self = vexo::weak(this);
    query = query.trimmed();
    if (query.isEmpty()) {
        co_return;
    }
    const int run = ++_searchRun;
    _searching = true;
    setFault(std::nullopt, nullptr);
    _found.reset();
    _searched = false;
    notifyListeners();
    std::optional<proto::User> answer;
    std::exception_ptr failure;
    try {
        answer = co_await _account->searchUser(query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setFault(AddFriendFault::failed, failure);
        _searched = false;
        _found.reset();
    } else {
        // A customer only ever sees official accounts, whatever the service answered.
        if (answer && !_account->staff() && !proto::isAdmin(&*answer)) {
            answer.reset();
        }
        // No user is still an answer: `_searched` with an empty `_found` is what makes notFound()
        // true.
        _found = std::move(answer);
        _searched = true;
    }
    // Only the newest run ends the searching state: when run 1 returns after run 2 has started, 1
    // != 2 and the flag stays on.
    if (run == _searchRun) {
        _searching = false;
    }
    notifyListeners();
}

QCoro::Task<void> AddFriendViewModel::add() {
    const auto self = vexo::weak(this);
    if (_adding || !_found) {
        co_return;
    }
    if (_found->uid() == _account->selfUid()) {
        if (_tell) {
            _tell(&AppLocalizations::cannotAddYourself);
        }
        co_return;
    }
    _adding = true;
    setFault(std::nullopt, nullptr);
    notifyListeners();
    std::exception_ptr failure;
    try {
        co_await _account->addContact(_found->uid());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        if (_close) {
            _close();
        }
        co_return;
    }
    bool forbidden = false;
    // An exception_ptr reveals its type only by being rethrown. Anything but a server refusal with
    // code 403 leaves `forbidden` false.
    try {
        std::rethrow_exception(failure);
    } catch (const RpcServerException& refusal) {
        forbidden = refusal.code() == kAddFriendForbidden;
    } catch (...) {
    }
    setFault(forbidden ? AddFriendFault::forbidden : AddFriendFault::failed, failure);
    _adding = false;
    notifyListeners();
}

QCoro::Task<void> sendMessageTo(PeopleAccount& account, std::int64_t uid,
                                std::function<void()> closeUnlessInPane,
                                std::function<void(const QString&)> openChat) {
    // A failed creation reaches the caller: the page stays and no chat opens.
    const QString dialogId = co_await account.directDialog(uid);
    // The callbacks run only once the dialog id exists, closing first and opening the chat second;
    // either may be empty.
    if (closeUnlessInPane) {
        closeUnlessInPane();
    }
    if (openChat) {
        openChat(dialogId);
    }
}

} // namespace tovik
