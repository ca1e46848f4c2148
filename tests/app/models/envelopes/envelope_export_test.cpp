/*
 * Covers what is shown and exported for red envelopes: the CSV of drawn shares, its file name, the
 * summary line, and the face and caption of each state. Helpers build a lottery message with a
 * list of shares, optionally add the share of the signed-in user, and wrap it in an Envelope seen
 * at a fixed moment. The texts are checked in English and Chinese. The closing tests cover when a
 * face has to turn and how long an envelope still runs.
 */
#include "app/models/envelopes/envelope_export.h"
#include "app/models/envelopes/envelope_faces.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <map>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

constexpr std::int64_t kEnvelopeNow = 1'700'000'000'000;

struct Share {
    std::int32_t uid;
    std::int64_t amount;
    // Without a time the share's creation time stays unset, and the export then writes the start
    // of 1970.
    std::optional<std::int64_t> at;
};

// The drawn count always equals the number of rows given, so passing as many shares as the total
// makes an envelope that is fully claimed. The owner is by default uid 1, the same user as the
// default viewer, so tests of a member's view pass another owner.
proto::Lottery envelopeWithShares(const std::vector<Share>& shares, bool random = false,
                                  int total = 2, std::int32_t owner = 1) {
    proto::LotteryRedPacket packet;
    packet.setTitle(QStringLiteral("Q1/Q2: Top"));
    packet.setRandom(random);
    std::vector<proto::LotteryRedPacketShare> results;
    for (const Share& share : shares) {
        proto::LotteryRedPacketShare row;
        row.setUid(share.uid);
        row.setAmount(share.amount);
        if (share.at) {
            row.setCreatedAt(*share.at);
        }
        results.push_back(row);
    }
    packet.setResults(results);
    packet.setDrawnCount(static_cast<std::int32_t>(shares.size()));
    proto::Lottery lottery;
    lottery.setOwnerUid(owner);
    lottery.setTotal(total);
    lottery.setContent(proto::LotteryContentRedPacket{packet});
    return lottery;
}

// `lottery` with the share of uid 1 (the signed-in user of these tests) set.
proto::Lottery withMyShare(proto::Lottery lottery, std::int64_t amount) {
    // This is a copy, so the edited packet has to be put back through setContent. The lottery
    // itself is passed by value, which leaves the caller's message unchanged. The drawn count is
    // not raised, because the share alone makes the envelope claimed.
    auto packet = std::get<proto::LotteryContentRedPacket>(lottery.content()).redPacket;
    proto::LotteryRedPacketShare mine;
    mine.setUid(1);
    mine.setAmount(amount);
    packet.setMyShare(mine);
    lottery.setContent(proto::LotteryContentRedPacket{packet});
    return lottery;
}

Envelope envelopeFrom(const proto::Lottery& lottery, std::int64_t me = 1) {
    // Dereferencing without a check relies on the helpers above, which always set red packet
    // content. With other content the optional would be empty.
    return *Envelope::of(lottery, QDateTime::fromMSecsSinceEpoch(kEnvelopeNow), me);
}

TEST(EnvelopeExportTest, TheCsvQuotesOnlyWhatNeedsItAndCutsTimesToTheMinute) {
    // The 59 seconds show that the time is cut and not rounded: 14:07:59 is written as 14:07.
    const std::int64_t at =
        QDateTime(QDate(2024, 3, 5), QTime(14, 7, 59), QTimeZone::utc()).toMSecsSinceEpoch();
    const Envelope envelope = envelopeFrom(envelopeWithShares({{42, 7, at}, {7, 1250, {}}}));
    const std::map<std::int64_t, QString> names{{42, QStringLiteral("Lee, Ann")},
                                                {7, QStringLiteral("Bo \"B\"")}};
    // A lookup of an unknown uid throws, so the export may ask only for users that have a row.
    const QString csv = envelopeCsv(envelope, [&](std::int64_t uid) { return names.at(uid); });
    // The rows keep the order of the shares, 42 before 7, and are not sorted. A comma or a quote
    // in a name puts the field in quotes, and inner quotes are doubled. Amounts are cents, so 7 is
    // written as 0.07.
    EXPECT_EQ(csv.toStdString(), "nickname,user_id,amount,claimed_at\n"
                                 "\"Lee, Ann\",42,0.07,2024-03-05T14:07Z\n"
                                 "\"Bo \"\"B\"\"\",7,12.50,1970-01-01T00:00Z\n");
    // The text starts directly with the header, without a byte order mark, and its lines end in a
    // bare line feed.
    EXPECT_FALSE(csv.toUtf8().startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(csv.contains(QLatin1Char('\r')));
    // Plain names, a line break inside one, and no shares at all.
    const Envelope one = envelopeFrom(envelopeWithShares({{-3, 100, 0}}));
    EXPECT_EQ(
        envelopeCsv(one, [](std::int64_t) { return QStringLiteral("Bob"); }),
        QStringLiteral("nickname,user_id,amount,claimed_at\nBob,-3,1.00,1970-01-01T00:00Z\n"));
    EXPECT_EQ(
        envelopeCsv(one, [](std::int64_t) { return QStringLiteral("a\nb"); }),
        QStringLiteral("nickname,user_id,amount,claimed_at\n\"a\nb\",-3,1.00,1970-01-01T00:00Z\n"));
    // With no shares the header still stands, so the result is never an empty text.
    EXPECT_EQ(
        envelopeCsv(envelopeFrom(envelopeWithShares({})), [](std::int64_t) { return QString(); }),
        QStringLiteral("nickname,user_id,amount,claimed_at\n"));
}

// Nicknames are other people's text: a spreadsheet that opens the export must read each one as
// text, never as a formula.
TEST(EnvelopeExportTest, NicknamesThatASpreadsheetWouldRunAreWrittenAsText) {
    const Envelope envelope = envelopeFrom(envelopeWithShares({{5, 100, 0}}));
    struct Case {
        QString nickname;
        // This is the nickname field as it must appear in the row. The remaining columns are the
        // same in every case and are added in the comparison.
        std::string line;
    };
    // An apostrophe is put before a leading =, +, -, @, tab or carriage return. This happens
    // before the quoting, so it ends up inside the quotes: =a,b becomes "'=a,b". A tab by itself
    // does not call for quotes, but a carriage return does.
    const std::vector<Case> cases{
        {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"),
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {QStringLiteral("=1+2"), "'=1+2"},
        {QStringLiteral("+1"), "'+1"},
        {QStringLiteral("-2+3"), "'-2+3"},
        {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QStringLiteral("\tx"), "'\tx"},
        {QStringLiteral("\rx"), "\"'\rx\""},
        {QStringLiteral("=a,b"), "\"'=a,b\""},
        // Only the first character counts; the apostrophe is not added to ordinary names.
        {QStringLiteral("Ann=Bo"), "Ann=Bo"},
        {QStringLiteral(" =x"), " =x"},
        {QStringLiteral("'quoted"), "'quoted"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nickname.toStdString());
        const QString csv = envelopeCsv(envelope, [&](std::int64_t) { return c.nickname; });
        EXPECT_EQ(csv.toStdString(),
                  "nickname,user_id,amount,claimed_at\n" + c.line + ",5,1.00,1970-01-01T00:00Z\n");
    }
}

TEST(EnvelopeExportTest, FileNamesLoseWhatAFileNameMayNotHold) {
    const AppLocalizationsEn english{};
    const AppLocalizationsZh chinese{};
    struct Case {
        QString title;
        QString english;
        QString chinese;
    };
    // Characters that are reserved in file names and line breaks become underscores, while other
    // control characters vanish. The replacement comes before the trimming: in the line-break case
    // the final \r is already an underscore when the outer blanks are removed, so it survives. A
    // title with nothing left falls back to the localized name.
    const Case cases[] = {
        {QStringLiteral("Q1/Q2: Top"), QStringLiteral("Q1_Q2_ Top.csv"),
         QStringLiteral("Q1_Q2_ Top.csv")},
        {QStringLiteral("a\\b*c?d\"e<f>g|h"), QStringLiteral("a_b_c_d_e_f_g_h.csv"),
         QStringLiteral("a_b_c_d_e_f_g_h.csv")},
        {QStringLiteral("   "), QStringLiteral("Red envelope.csv"), QStringLiteral("红包.csv")},
        {QString(), QStringLiteral("Red envelope.csv"), QStringLiteral("红包.csv")},
        {QStringLiteral(" line\nbreak\r "), QStringLiteral("line_break_.csv"),
         QStringLiteral("line_break_.csv")},
        {QStringLiteral("bell\x07tab\x1b"), QStringLiteral("belltab.csv"),
         QStringLiteral("belltab.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(envelopeCsvName(c.title, english), c.english);
        EXPECT_EQ(envelopeCsvName(c.title, chinese), c.chinese);
    }
    // Cut to 200 UTF-8 bytes on a character boundary: 66 three-byte characters fit, not 67.
    const QString long_ = QString(100, QChar(0x7EA2));
    const QString name = envelopeCsvName(long_, english);
    EXPECT_EQ(name, QString(66, QChar(0x7EA2)) + QStringLiteral(".csv"));
    // The limit applies to the name without its extension, so the four characters of .csv are
    // taken off first. The 66 characters need 198 bytes, and one more would make 201.
    EXPECT_LE((name.chopped(4)).toUtf8().size(), 200);
}

TEST(EnvelopeExportTest, TheSummaryNamesTheSplitAndTheDrawnShares) {
    std::vector<Share> three{{1, 1, 0}, {2, 1, 0}, {3, 1, 0}};
    // The random flag selects the word for the split. The first number is the drawn count and the
    // second the total number of shares, here 3 of 10, and no amounts enter the line.
    const Envelope lucky = envelopeFrom(envelopeWithShares(three, true, 10));
    EXPECT_EQ(envelopeResultsSummary(lucky, AppLocalizationsEn()),
              QStringLiteral("Lucky · 3 / 10 claimed"));
    EXPECT_EQ(envelopeResultsSummary(lucky, AppLocalizationsZh()),
              QStringLiteral("拼手气 · 已领取 3 / 10"));
    const Envelope equal = envelopeFrom(envelopeWithShares({{9, 625, 0}}, false, 2));
    EXPECT_EQ(envelopeResultsSummary(equal, AppLocalizationsEn()),
              QStringLiteral("Equal · 1 / 2 claimed"));
    EXPECT_EQ(AppLocalizationsEn().envelopeAllClaimedTag(), QStringLiteral("ALL CLAIMED"));
    EXPECT_EQ(AppLocalizationsZh().envelopeAllClaimedTag(), QStringLiteral("已领完"));
}

TEST(EnvelopeFacesTest, EachStateHasItsFaceAndOutcomeLine) {
    const EnvelopeLooks looks{};
    const AppLocalizationsEn texts{};
    // Uid 2 owns the envelope and uid 1 looks at it, so one message can serve as unclaimed for one
    // viewer and as sent for the other.
    proto::Lottery base = envelopeWithShares({}, true, 3, 2);
    base.setFinishedAt(kEnvelopeNow + 60'000);
    struct Case {
        const char* why;
        std::optional<Envelope> envelope;
        EnvelopeFaceKind kind;
        QString stamp;
        bool sealed;
        bool flap;
        // No value means that there is no outcome line, which is the case only while the envelope
        // is not loaded.
        std::optional<QString> outcome;
    };
    const proto::Lottery claimed = withMyShare(base, 1250);
    // The three shares belong to other users and use up the total of 3, so uid 1 has missed it.
    // There is no end time, hence the state comes from the counts alone.
    proto::Lottery gone = envelopeWithShares({{5, 1, 0}, {6, 1, 0}, {7, 1, 0}}, true, 3, 2);
    proto::Lottery expired = base;
    // One millisecond before the fixed moment is enough, and with no share drawn the envelope
    // counts as expired and not as missed.
    expired.setFinishedAt(kEnvelopeNow - 1);
    const Case cases[] = {
        {"not loaded", std::nullopt, EnvelopeFaceKind::notLoaded, QStringLiteral("福"), true, true,
         std::nullopt},
        {"unclaimed", envelopeFrom(base), EnvelopeFaceKind::unclaimed, QStringLiteral("福"), true,
         true, QStringLiteral("Tap to open")},
        {"sent by me", envelopeFrom(base, 2), EnvelopeFaceKind::sent, QStringLiteral("福"), true,
         true, QStringLiteral("See all results")},
        {"expired", envelopeFrom(expired), EnvelopeFaceKind::expired, QStringLiteral("—"), false,
         true, QStringLiteral("Expired")},
        {"missed", envelopeFrom(gone), EnvelopeFaceKind::missed, QStringLiteral("—"), false, true,
         QStringLiteral("Better luck next time")},
        {"claimed", envelopeFrom(claimed), EnvelopeFaceKind::claimed, QStringLiteral("開"), false,
         false, QStringLiteral("You received 12.50")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(envelopeFaceKind(c.envelope), c.kind);
        // The face depends on the kind and the looks, not on the envelope, whereas the caption
        // below needs the envelope for the amount: 1250 becomes 12.50.
        const EnvelopeFace face = envelopeFaceOf(c.kind, looks);
        EXPECT_EQ(face.stamp, c.stamp);
        EXPECT_EQ(face.sealed, c.sealed);
        EXPECT_EQ(face.flap, c.flap);
        EXPECT_EQ(envelopeCaptionOf(c.envelope, texts).outcome, c.outcome);
    }
    // Without an envelope there is no title to show, so the localized default takes its place.
    EXPECT_EQ(envelopeCaptionOf(std::nullopt, texts).title, QStringLiteral("Red envelope"));
    EXPECT_EQ(envelopeCaptionOf(std::nullopt, AppLocalizationsZh()).title, QStringLiteral("红包"));
    EXPECT_EQ(envelopeCaptionOf(envelopeFrom(claimed), AppLocalizationsZh()).outcome,
              QStringLiteral("你领到了 12.50"));
}

TEST(EnvelopeFacesTest, OnlyAKindOrTitleChangeTurnsTheFaceAndOnlyRunningOnesExpire) {
    proto::Lottery base = envelopeWithShares({}, true, 3, 2);
    const auto withShare = [&](std::int64_t amount) {
        return envelopeFrom(withMyShare(base, amount));
    };
    // Both sides are claimed and have the same title. A changed amount alone must not turn the
    // face, although the outcome line differs.
    EXPECT_FALSE(envelopeFaceChanges(withShare(100), withShare(200)));
    EXPECT_TRUE(envelopeFaceChanges(envelopeFrom(base), withShare(200)));
    // Going from not loaded to unclaimed changes the kind, so the face turns even though both have
    // the same stamp.
    EXPECT_TRUE(envelopeFaceChanges(std::nullopt, envelopeFrom(base)));
    EXPECT_FALSE(envelopeFaceChanges(std::nullopt, std::nullopt));

    const QDateTime now = QDateTime::fromMSecsSinceEpoch(kEnvelopeNow);
    EXPECT_EQ(envelopeExpiryDelay(base, now, 1), std::nullopt) << "no finish time";
    base.setFinishedAt(kEnvelopeNow + 5000);
    // The delay is in milliseconds and runs from the given moment to the end time. It is the same
    // for a member who has not drawn and for the owner, because both states can still turn into
    // expired.
    EXPECT_EQ(envelopeExpiryDelay(base, now, 1), 5000) << "unclaimed";
    EXPECT_EQ(envelopeExpiryDelay(base, now, 2), 5000) << "sent by me";
    // An end equal to the current moment gives no delay rather than 0, in line with the state,
    // which is already expired at that instant.
    base.setFinishedAt(kEnvelopeNow);
    EXPECT_EQ(envelopeExpiryDelay(base, now, 1), std::nullopt) << "already over";
    base.setFinishedAt(kEnvelopeNow + 5000);
    // The end time is still 5 seconds ahead here, so the missing delay is due to the drawn share
    // alone.
    const proto::Lottery drawn = withMyShare(base, 3);
    EXPECT_EQ(envelopeExpiryDelay(drawn, now, 1), std::nullopt) << "claimed never expires";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
