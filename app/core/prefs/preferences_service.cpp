/*
 * Keeps the account's shared preferences in a hash for lookup, a list for order and the account
 * database for the next start. Single records arrive through write(), whole listings through
 * sweep(), and both pass through apply(), which compares stamps and stores the winner in memory
 * and database alike. A sweep then forgets held keys that the service no longer lists, except
 * those written while it ran. As the service object or its session may end during a network wait,
 * the coroutines check this before they touch members again.
 */
#include "app/core/prefs/preferences_service.h"

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "shared/proto/messages/misc.h"
#include "vexo/src/async/single_flight.h"

#include <algorithm>

namespace tovik {
namespace {

// The getters of absent fields store the default they answer, which would change the stored
// form of a record; presence is asked first.
QString categoryOf(const proto::SharedPreference& record) {
    return record.hasCategory() ? record.category() : QString();
}

QString keyOf(const proto::SharedPreference& record) {
    return record.hasKey() ? record.key() : QString();
}

// A record without a stamp counts as 0 and so loses to a held one with a positive stamp.
std::int64_t stampOf(const proto::SharedPreference& record) {
    return record.hasLastUpdated() ? record.lastUpdated() : 0;
}

bool isDeletion(const proto::SharedPreference& record) {
    return record.hasDeleted() && record.deleted();
}

} // namespace

PreferencesService::PreferencesService(AccountSession& account)
    : _account(account), _flight(std::make_unique<vexo::SingleFlight>()) {}

PreferencesService::~PreferencesService() = default;

// The category "notifications" and the key "dnd" give "notifications:dnd".
QString PreferencesService::mapKey(const QString& category, const QString& key) {
    return category + QLatin1Char(':') + key;
}

QString PreferencesService::mapKey(const proto::SharedPreference& record) {
    return mapKey(categoryOf(record), keyOf(record));
}

const proto::SharedPreference* PreferencesService::held(const QString& category,
                                                        const QString& key) const {
    const auto found = _byKey.constFind(mapKey(category, key));
    return found == _byKey.constEnd() ? nullptr : &found.value();
}

// Stamps are not compared here, and _loaded stays as it is, so the first get() still sweeps even
// when the database had records.
void PreferencesService::hydrateFromDb() {
    for (const auto& record : _account.db().getSharedPreferences()) {
        const QString key = mapKey(record);
        if (!_byKey.contains(key)) {
            _order.push_back(key);
        }
        _byKey.insert(key, record);
    }
    notifyListeners();
}

void PreferencesService::apply(const proto::SharedPreference& record) {
    const QString key = mapKey(record);
    const auto found = _byKey.constFind(key);
    if (found != _byKey.constEnd()) {
        const std::int64_t incoming = stampOf(record);
        const std::int64_t current = stampOf(found.value());
        // With a held stamp of 20, a record stamped 15 is dropped and one stamped 21 replaces it.
        // A record also stamped 20 replaces it too, unless the held one is a deletion and the new
        // one is live.
        if (incoming < current) {
            return;
        }
        // With equal stamps a deletion wins over a live copy.
        if (incoming == current && isDeletion(found.value()) && !isDeletion(record)) {
            return;
        }
    } else {
        // Only a key not held before is appended, so an update keeps its place in the order and no
        // key appears twice.
        _order.push_back(key);
    }
    _byKey.insert(key, record);
    _account.db().upsertSharedPreference(record);
}

void PreferencesService::forget(const QString& key) {
    const auto found = _byKey.constFind(key);
    if (found == _byKey.constEnd()) {
        return;
    }
    // The database call comes first because it takes category and key from the record that the
    // next line erases.
    _account.db().deleteSharedPreference(categoryOf(found.value()), keyOf(found.value()));
    _byKey.erase(found);
    _order.erase(std::remove(_order.begin(), _order.end(), key), _order.end());
}

void PreferencesService::write(const proto::SharedPreference& record) {
    if (_account.gone()) {
        return;
    }
    // Marked even when apply() then drops the record as older, since the key was still seen
    // outside the sweep.
    _touched.insert(mapKey(record));
    apply(record);
    notifyListeners();
}

QCoro::Task<void> PreferencesService::refresh() {
    const auto self = vexo::weak(this);
    // Asked before joining, because join() may itself start the sweep. Only the starting call may
    // clear _touched: a joining call would wipe the marks that the running sweep still needs.
    const bool starting = !_flight->running();
    if (starting) {
        _touched.clear();
    }
    std::function<QCoro::Task<void>()> work = [this] { return sweep(); };
    auto joining = _flight->join(work);
    if (starting) {
        notifyListeners();
    }
    co_await std::move(joining);
}

QCoro::Task<void> PreferencesService::sweep() {
    const auto self = vexo::weak(this);
    try {
        QSet<QString> listed;
        std::int64_t offset = 0;
        for (;;) {
            proto::ListSharedPreferencesReq request;
            request.setOffset(offset);
            auto listing = _account.client().listSharedPreferences(request);
            const proto::ListSharedPreferencesResp page = co_await std::move(listing);
            // The wait may have outlived this object or the session. `self` is tested first,
            // because _account is a member and cannot be read once the object is gone.
            if (!self || _account.gone()) {
                co_return;
            }
            for (const auto& record : page.prefs()) {
                listed.insert(mapKey(record));
                apply(record);
            }
            if (!page.hasRemaining()) {
                break;
            }
            offset = page.hasOffset() ? page.offset() : 0;
        }
        // Collected into a list of its own, because forget() erases from _order, which this loop
        // walks. With a, b and c held, a listed and c written during the sweep, only b is
        // forgotten.
        std::vector<QString> unlisted;
        for (const QString& key : _order) {
            if (!listed.contains(key) && !_touched.contains(key)) {
                unlisted.push_back(key);
            }
        }
        for (const QString& key : unlisted) {
            forget(key);
        }
        // Reached only after the last page and the clean-up, so a sweep that fails or stops
        // halfway does not count as loaded.
        _loaded = true;
    } catch (...) {
        // Records applied so far stay; `loaded` is unchanged.
        if (self) {
            notifyListeners();
        }
        throw;
    }
    notifyListeners();
}

QCoro::Task<std::optional<QString>> PreferencesService::get(QString category, QString key) {
    const auto self = vexo::weak(this);
    // Once a sweep has completed, calls answer from memory. A failed sweep throws out of here,
    // even if hydration already holds the key.
    if (!_loaded) {
        auto refreshing = refresh();
        co_await std::move(refreshing);
        if (!self) {
            co_return std::nullopt;
        }
    }
    const auto* record = held(category, key);
    if (!record || isDeletion(*record)) {
        co_return std::nullopt;
    }
    // A live record without a value gives an empty text, which callers can tell from the missing
    // preference above.
    co_return record->hasValue() ? record->value() : QString();
}

std::vector<PreferencesService::Entry> PreferencesService::category(const QString& category) const {
    std::vector<Entry> entries;
    // Walks _order because a QHash has no dependable order of its own.
    for (const QString& key : _order) {
        const auto& record = _byKey.value(key);
        if (categoryOf(record) == category && !isDeletion(record)) {
            entries.emplace_back(keyOf(record), record.hasValue() ? record.value() : QString());
        }
    }
    return entries;
}

QCoro::Task<void> PreferencesService::set(QString category, QString key, QString value) {
    const auto self = vexo::weak(this);
    proto::SharedPreference record;
    record.setCategory(category);
    record.setKey(key);
    record.setValue(value);
    proto::UpdateSharedPreferenceReq request;
    request.setPref(record);
    auto sending = _account.client().updateSharedPreference(request);
    const proto::UpdateSharedPreferenceResp answer = co_await std::move(sending);
    // The record in the answer is stored, not the one sent: that one has no stamp, would count as
    // 0 and lose to a stamped copy already held. An answer without a record changes nothing here.
    if (self && answer.hasPref()) {
        write(answer.pref());
    }
}

QCoro::Task<void> PreferencesService::remove(QString category, QString key) {
    const auto self = vexo::weak(this);
    proto::SharedPreference record;
    record.setCategory(category);
    record.setKey(key);
    proto::DeleteSharedPreferenceReq request;
    request.setPref(record);
    auto sending = _account.client().deleteSharedPreference(request);
    co_await std::move(sending);
    if (!self) {
        co_return;
    }
    // The deletion carries the held record's stamp, so that it replaces that live copy.
    const auto* current = held(category, key);
    // Looked up after the wait, so a record that arrived meanwhile supplies the stamp. If the held
    // copy has 20, the deletion gets 20 and wins the tie in apply(); with 0 it would be dropped as
    // older.
    record.setLastUpdated(current ? stampOf(*current) : 0);
    record.setDeleted(true);
    write(record);
}

} // namespace tovik
