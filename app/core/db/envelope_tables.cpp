/*
 * Keeps envelopes and shared preferences as whole serialized records, with the fields that
 * identify them copied into key columns. Those columns serve only lookups and deletes: what a read
 * returns is decoded from the stored bytes alone. The reread list is separate from the envelopes;
 * its rows are read in one go and then removed one by one by the same dialog and message pair.
 */
#include "app/core/db/local_db.h"

namespace tovik::db {

void LocalDb::upsertEnvelope(const proto::Lottery& lottery) {
    // Presence is asked first: the getters store the defaults they answer.
    const QString dialogId = lottery.hasDialogId() ? lottery.dialogId() : QString();
    // A lottery without a message id is filed under 0, yet the bytes written below still lack the
    // field, because its getter was not called.
    const std::int64_t messageId = lottery.hasMessageId() ? lottery.messageId() : 0;
    // REPLACE swaps the whole row on a key collision: nothing of the earlier record is merged in
    // and no timestamps are compared, so the last write wins.
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO envelopes (dialog_id, message_id, lottery)"
                               " VALUES (?, ?, ?)"),
                {dialogId, messageId, lottery.toBytes()});
}

std::optional<proto::Lottery> LocalDb::getEnvelope(const QString& dialogId,
                                                   std::int64_t messageId) {
    const auto rows = _db.query(QStringLiteral("SELECT lottery FROM envelopes"
                                               " WHERE dialog_id = ? AND message_id = ?"),
                                {dialogId, messageId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return proto::Lottery::fromBytes(rows.front().blob(QStringLiteral("lottery")));
}

// The keys are copied out first, so a caller can delete rereads while walking the result. The
// query sets no order.
std::vector<EnvelopeReread> LocalDb::envelopeRereads() {
    std::vector<EnvelopeReread> rereads;
    for (const auto& row :
         _db.query(QStringLiteral("SELECT dialog_id, message_id FROM envelope_rereads"))) {
        rereads.push_back(
            {row.text(QStringLiteral("dialog_id")), row.integer(QStringLiteral("message_id"))});
    }
    return rereads;
}

// A pair that is not listed matches no row, so repeating the call changes nothing.
void LocalDb::deleteEnvelopeReread(const QString& dialogId, std::int64_t messageId) {
    _db.execute(
        QStringLiteral("DELETE FROM envelope_rereads WHERE dialog_id = ? AND message_id = ?"),
        {dialogId, messageId});
}

void LocalDb::upsertSharedPreference(const proto::SharedPreference& preference) {
    const QString category = preference.hasCategory() ? preference.category() : QString();
    const QString key = preference.hasKey() ? preference.key() : QString();
    // The quotes make "key" an identifier, since KEY is also an SQL keyword.
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO shared_preferences (category, \"key\", pref)"
                               " VALUES (?, ?, ?)"),
                {category, key, preference.toBytes()});
}

std::vector<proto::SharedPreference> LocalDb::getSharedPreferences() {
    std::vector<proto::SharedPreference> preferences;
    for (const auto& row : _db.query(QStringLiteral("SELECT pref FROM shared_preferences"))) {
        preferences.push_back(proto::SharedPreference::fromBytes(row.blob(QStringLiteral("pref"))));
    }
    return preferences;
}

void LocalDb::deleteSharedPreference(const QString& category, const QString& key) {
    _db.execute(QStringLiteral("DELETE FROM shared_preferences WHERE category = ? AND \"key\" = ?"),
                {category, key});
}

} // namespace tovik::db
