/*
 * Checks storage of lottery envelopes, the list of envelopes to reread and shared preferences.
 * Envelopes and preferences are written as whole records beside the key columns that identify
 * them, so the tests compare decoded records as well as raw keys. Each of these two tests ends by
 * overwriting a stored blob with bytes that do not decode and expects the read to throw
 * FormatException.
 */
#include "shared/net/format_exception.h"
#include "tests/app/core/db/account_db_fixture.h"

#include <algorithm>

using namespace tovik::db;
using tovik::test::AccountDbTest;

namespace {
namespace TOVIK_UNITY_ID {

proto::Lottery lottery(const QString& dialogId, std::int32_t messageId, std::int32_t total) {
    proto::Lottery record;
    record.setDialogId(dialogId);
    record.setMessageId(messageId);
    record.setTotal(total);
    return record;
}

// A null category or key leaves the field unset, while an empty but non-null one would set it.
// This lets a test build a record without either field.
proto::SharedPreference preference(const QString& category, const QString& key,
                                   const QString& value) {
    proto::SharedPreference record;
    if (!category.isNull()) {
        record.setCategory(category);
    }
    if (!key.isNull()) {
        record.setKey(key);
    }
    record.setValue(value);
    return record;
}

class EnvelopeTablesTest : public AccountDbTest {};

TEST_F(EnvelopeTablesTest, AnEnvelopeIsKeptWholeUnderItsMessage) {
    db->upsertEnvelope(lottery(QStringLiteral("D"), 4, 1));
    auto second = lottery(QStringLiteral("D"), 4, 2);
    proto::LotteryRedPacket packet;
    packet.setTitle(QStringLiteral("Lucky"));
    // The first envelope has no content, so equality with the second shows that the whole record
    // was replaced and not just its total.
    second.setContent(proto::LotteryContentRedPacket{packet});
    db->upsertEnvelope(second);

    EXPECT_EQ(count(QStringLiteral("envelopes")), 1);
    EXPECT_EQ(*db->getEnvelope(QStringLiteral("D"), 4), second);
    EXPECT_FALSE(db->getEnvelope(QStringLiteral("D"), 5).has_value());

    // With neither dialog id nor message id set, the record is found under an empty dialog id and
    // message id 0.
    proto::Lottery anonymous;
    anonymous.setTotal(3);
    db->upsertEnvelope(anonymous);
    EXPECT_EQ(db->getEnvelope(QString(), 0)->total(), 3);
    EXPECT_FALSE(anonymous.hasDialogId()) << "storing does not change the caller's record";

    // Bytes that do not decode must surface as an exception, not as a missing envelope.
    sql().exec(QStringLiteral("UPDATE envelopes SET lottery = X'ff' WHERE message_id = 4"));
    EXPECT_THROW(db->getEnvelope(QStringLiteral("D"), 4), proto::FormatException);
}

TEST_F(EnvelopeTablesTest, RereadsAreListedAndRemovedOneByOne) {
    sql().exec(QStringLiteral("INSERT INTO envelope_rereads VALUES ('A', 1), ('A', 2), ('B', 1)"));
    auto rereads = db->envelopeRereads();
    EXPECT_EQ(rereads.size(), 3u);
    // The row (A, 1) shares the dialog id, so the delete has to match both columns to leave it in
    // place.
    db->deleteEnvelopeReread(QStringLiteral("A"), 2);
    rereads = db->envelopeRereads();
    // Sorted before comparing, so the test does not depend on the order in which rereads are
    // listed.
    std::sort(rereads.begin(), rereads.end(), [](const auto& a, const auto& b) {
        return std::pair(a.dialogId, a.messageId) < std::pair(b.dialogId, b.messageId);
    });
    EXPECT_EQ(rereads,
              (std::vector<EnvelopeReread>{{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}}));
}

TEST_F(EnvelopeTablesTest, PreferencesAreKeyedByCategoryAndKey) {
    // Neither record has a category or key, so both land on the same row and the second wins.
    db->upsertSharedPreference(preference(QString(), QString(), QStringLiteral("first")));
    db->upsertSharedPreference(preference(QString(), QString(), QStringLiteral("second")));
    db->upsertSharedPreference(
        preference(QStringLiteral("folder"), QStringLiteral("f1"), QStringLiteral("{}")));
    // Unset parts are stored as empty text. With null columns this query would find nothing, and
    // SQLite counts nulls as distinct in a unique key, so the two records would not have collided.
    const auto keys = sql().query(
        QStringLiteral("SELECT category, key FROM shared_preferences WHERE category = ''"));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front().optionalText(QStringLiteral("key")), QString(QLatin1String("")));

    auto preferences = db->getSharedPreferences();
    ASSERT_EQ(preferences.size(), 2u);
    // The key column holds empty text, but the decoded record still reports its category as unset.
    const auto unnamed = std::find_if(preferences.begin(), preferences.end(),
                                      [](const auto& p) { return !p.hasCategory(); });
    ASSERT_NE(unnamed, preferences.end()) << "the record is kept as it was sent";
    EXPECT_EQ(unnamed->value(), QStringLiteral("second"));

    db->deleteSharedPreference(QStringLiteral("folder"), QStringLiteral("f1"));
    preferences = db->getSharedPreferences();
    ASSERT_EQ(preferences.size(), 1u);
    EXPECT_EQ(preferences.front().value(), QStringLiteral("second"));

    // Hits the one row left, and the read of the list throws instead of skipping it.
    sql().exec(QStringLiteral("UPDATE shared_preferences SET pref = X'0a'"));
    EXPECT_THROW(db->getSharedPreferences(), proto::FormatException);
}

} // namespace TOVIK_UNITY_ID
} // namespace
