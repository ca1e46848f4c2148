#pragma once

#include "app/pages/groups/create_group_view_model.h"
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

namespace tovik {

// Renames a group: an unchanged name closes without a request, a new one is sent and closes
// the page once the service agreed.
class EditGroupNameViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    static constexpr int kGroupNameMax = 30;

    EditGroupNameViewModel(std::shared_ptr<GroupsAccount> account, std::int64_t gid,
                           std::function<void()> close);
    ~EditGroupNameViewModel() override;

    std::int64_t gid() const { return _gid; }
    bool saving() const { return _saving; }
    std::optional<GroupFormFault> fault() const { return _fault; }
    std::exception_ptr failure() const { return _failure; }

    QCoro::Task<void> save(QString name);

private:
    std::shared_ptr<GroupsAccount> _account;
    std::int64_t _gid;
    std::function<void()> _close;
    bool _saving = false;
    std::optional<GroupFormFault> _fault;
    std::exception_ptr _failure;
};

} // namespace tovik
