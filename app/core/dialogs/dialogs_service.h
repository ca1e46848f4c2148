#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vexo {
class SingleFlight;
}

namespace tovik {

class DialogBloc;
class DialogServices;
class ShortcutDonor;

// The account's dialogs in chat-list order, kept up to date from the service (the dialog sweep
// and single records it pushes), and the registry of the one `DialogBloc` of each dialog.
// Tombstones never stand in the list.
class DialogsService : public vexo::HasWeak {
public:
    using DialogPtr = std::shared_ptr<proto::Dialog>;

    explicit DialogsService(DialogServices& services);
    ~DialogsService();

    const std::vector<DialogPtr>& dialogs() const { return _dialogs; }
    DialogPtr listed(const QString& dialogId) const;
    // The registered bloc, or a new one for a listed dialog; a state error for other ids.
    DialogBloc& blocFor(const QString& dialogId);
    DialogBloc* existingBloc(const QString& dialogId) const;
    // Appends a record that is only known from a message, without storing it.
    void appendUnstored(proto::Dialog dialog);

    // One sweep at a time; a call during a sweep asks for one more after it.
    QCoro::Task<void> loadDialogs();
    int sweeps() const { return _sweeps; }
    // Applies one record of the service; false when it was stale or its group disbanded.
    bool applyDialog(proto::Dialog dialog);
    void sortDialogs();
    void stampMessage(const QString& dialogId, std::int64_t timestamp);
    std::vector<DialogPtr> joined() const;
    QSet<QString> dialogIdsForGid(std::int64_t gid) const;
    QCoro::Task<proto::Dialog> getOrCreateDialog(std::int64_t uid);

    void remove(const QString& dialogId);
    // Forgets the dialog's queued messages, then removes it.
    void drop(const QString& dialogId);
    void clear();

    // Start-up: the stored dialogs, sorted, each with its bloc seeded from the stored tail.
    void hydrateFromDb();

private:
    QCoro::Task<void> run();
    QCoro::Task<void> sweep();
    bool removedFromGroup(const proto::Dialog& tombstone) const;

    DialogServices& _services;
    std::vector<DialogPtr> _dialogs;
    QHash<QString, std::shared_ptr<DialogBloc>> _blocs;
    QHash<QString, std::int64_t> _stamps;
    std::unique_ptr<vexo::SingleFlight> _flight;
    // Made on the first re-sort.
    std::unique_ptr<ShortcutDonor> _shortcuts;
    bool _rerun = false;
    int _sweeps = 0;
};

} // namespace tovik
