#pragma once

#include "app/core/dialogs/account_peers.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vexo {
class SingleFlight;
}

namespace tovik {

class AccountSession;

// The account's preferences that the service keeps for the user and hands to every device of
// theirs: small texts addressed by a category and a key. They are mirrored in memory and in the
// account database, swept whole from the service at every catch-up, and set and deleted through
// the service. Every change notifies the listeners.
//
// A deleted preference stays held as a deletion record (hidden from `get` and `category`) until
// a sweep no longer lists it, so that an older live copy arriving late cannot revive it.
class PreferencesService final : public vexo::Emitter, public PreferencePeer, public vexo::HasWeak {
public:
    // A key of a category and its value.
    using Entry = std::pair<QString, QString>;

    explicit PreferencesService(AccountSession& account);
    ~PreferencesService() override;

    // Whether a sweep of this graph has completed; stays true from then on.
    bool loaded() const { return _loaded; }

    // Start-up: every stored record, taken as it is.
    void hydrateFromDb();
    // Sweeps the whole set from the service. A call while a sweep runs joins that sweep.
    QCoro::Task<void> refresh();
    // The live value, sweeping first when no sweep has completed yet; nothing when there is no
    // value or it was deleted.
    QCoro::Task<std::optional<QString>> get(QString category, QString key);
    // The live values of `category`, in the order their keys first became held.
    std::vector<Entry> category(const QString& category) const;
    // Changes nothing locally before the service answered; failures propagate.
    QCoro::Task<void> set(QString category, QString key, QString value);
    QCoro::Task<void> remove(QString category, QString key);
    // Takes a record that arrived outside a sweep (a notification, an answer); the running
    // sweep will not remove it even when it did not list it.
    void write(const proto::SharedPreference& record);
    void writePreference(const proto::SharedPreference& record) override { write(record); }

    // The held record, a deletion record too; nothing when none is held.
    const proto::SharedPreference* held(const QString& category, const QString& key) const;

private:
    static QString mapKey(const proto::SharedPreference& record);
    static QString mapKey(const QString& category, const QString& key);
    void apply(const proto::SharedPreference& record);
    void forget(const QString& mapKey);
    QCoro::Task<void> sweep();
    // The graph was logged out meanwhile: its database is closed.

    AccountSession& _account;
    QHash<QString, proto::SharedPreference> _byKey;
    // The map keys in the order they became held.
    std::vector<QString> _order;
    // Keys written since the running sweep started.
    QSet<QString> _touched;
    std::unique_ptr<vexo::SingleFlight> _flight;
    bool _loaded = false;
};

} // namespace tovik
