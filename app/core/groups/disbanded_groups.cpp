/*
 * Drops the dialogs of a disbanded group and remembers their ids, so that revive can later let
 * just those queue messages again.
 */
#include "app/core/groups/disbanded_groups.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/session/account_session.h"

namespace tovik {

void DisbandedGroups::tearDown(std::int64_t gid) {
    // Listed before the callback and the drops, so code they run already sees contains(gid) as
    // true.
    _gids.insert(gid);
    if (_account.onGroupDisbanded) {
        _account.onGroupDisbanded(gid);
    }
    auto& dialogs = _account.dialogServices().dialogs;
    QSet<QString> ids = dialogs.dialogIdsForGid(gid);
    // Dialogs whose removal is not swept yet leave the set, so they are neither dropped nor
    // remembered for revive.
    ids.removeIf([&dialogs](const QString& id) {
        const DialogBloc* bloc = dialogs.existingBloc(id);
        return bloc && bloc->removal() && !bloc->removal()->swept;
    });
    _droppedDialogIds.insert(gid, ids);
    for (const auto& id : ids) {
        dialogs.drop(id);
    }
    _account.rebuild();
}

bool DisbandedGroups::revive(std::int64_t gid) {
    if (!_gids.remove(gid)) {
        return false;
    }
    const QSet<QString> ids = _droppedDialogIds.take(gid);
    if (auto* queue = _account.dialogServices().queue) {
        for (const auto& id : ids) {
            queue->unCancelDialog(id);
        }
    }
    return true;
}

} // namespace tovik
