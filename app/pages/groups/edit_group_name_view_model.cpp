/*
 * Carries out the rename: it rejects an empty name, closes at once for an unchanged one, and
 * otherwise sends an update and waits for the answer. Success closes the page, while failure
 * leaves it open with a fault and ready for another try.
 */
#include "app/pages/groups/edit_group_name_view_model.h"

namespace tovik {

EditGroupNameViewModel::EditGroupNameViewModel(std::shared_ptr<GroupsAccount> account,
                                               std::int64_t gid, std::function<void()> close)
    : _account(std::move(account)), _gid(gid), _close(std::move(close)) {}

EditGroupNameViewModel::~EditGroupNameViewModel() {
    dispose();
}

QCoro::Task<void> EditGroupNameViewModel::save(QString name) {
    const auto self = vexo::weak(this);
    if (_saving) {
        co_return;
    }
    // Trimming comes before both checks, so spaces added around the old name still count as
    // unchanged.
    name = name.trimmed();
    if (name.isEmpty()) {
        _fault = GroupFormFault::nameRequired;
        _failure = nullptr;
        notifyListeners();
        co_return;
    }
    const proto::Group* held = _account->group(_gid);
    // If the account doesn't hold the group there is nothing to compare with, and the request is
    // sent.
    if (held && held->name() == name) {
        if (_close) {
            _close();
        }
        co_return;
    }
    _saving = true;
    _fault.reset();
    _failure = nullptr;
    notifyListeners();
    proto::UpdateGroupReq request;
    request.setGid(static_cast<std::int32_t>(_gid));
    request.setField(proto::UpdateGroupReqFieldName{name});
    std::exception_ptr failure;
    try {
        co_await _account->updateGroup(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have closed during the request; in that case nothing of this object may be
    // touched.
    if (!self) {
        co_return;
    }
    if (failure) {
        _fault = GroupFormFault::failed;
        _failure = failure;
        _saving = false;
        notifyListeners();
        co_return;
    }
    if (_close) {
        _close(); // the saving flag stays: the page is closing
    }
}

} // namespace tovik
