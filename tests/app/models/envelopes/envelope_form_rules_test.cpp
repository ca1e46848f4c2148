/*
 * Checks the rules behind the envelope form's text fields, its sending condition and its scroll
 * back, all plain functions of their arguments, so the tests share no state and can run in any
 * order. A total meets three separate gates: what may be typed, what converts to cents, and what
 * lets the form be sent. Half-typed text such as "5," passes the first and fails the other two,
 * and the tables pin that gap.
 */
#include "app/models/envelopes/envelope_form_rules.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

TEST(EnvelopeFormRulesTest, TotalsConvertToCents) {
    struct Case {
        const char* typed;
        std::optional<std::int64_t> cents;
    };
    // Comma and dot both separate, and one fraction digit means tenths: "12,5" is 12 * 100 + 50 =
    // 1250. A separator needs digits on both sides.
    const Case cases[] = {
        {"12", 1200},         {"12,5", 1250},        {"12.5", 1250},          {"0.05", 5},
        {"0.01", 1},          {" 7 ", 700},          {"0012", 1200},          {"12.", std::nullopt},
        {"5,", std::nullopt}, {".5", std::nullopt},  {"1.234", std::nullopt}, {"", std::nullopt},
        {"-1", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(envelopeCents(QString::fromUtf8(c.typed)), c.cents);
    }
}

TEST(EnvelopeFormRulesTest, EditsThatCannotBeTypedAreRefused) {
    EXPECT_TRUE(envelopeTotalAccepts(QStringLiteral("5,")));
    EXPECT_TRUE(envelopeTotalAccepts(QStringLiteral("9999999.99")));
    // Empty text must pass, or the field could not be cleared.
    EXPECT_TRUE(envelopeTotalAccepts(QString()));
    EXPECT_FALSE(envelopeTotalAccepts(QStringLiteral("12345678"))) << "eight integer digits";
    EXPECT_FALSE(envelopeTotalAccepts(QStringLiteral("1.234"))) << "three fraction digits";
    EXPECT_FALSE(envelopeTotalAccepts(QStringLiteral("-1")));
    EXPECT_TRUE(envelopeNumberAccepts(QStringLiteral("0012")));
    EXPECT_FALSE(envelopeNumberAccepts(QStringLiteral("12345")));
    EXPECT_FALSE(envelopeNumberAccepts(QStringLiteral("1a")));
    EXPECT_EQ(envelopeTotalOnBlur(QStringLiteral("7")), QStringLiteral("7.00"));
    EXPECT_EQ(envelopeTotalOnBlur(QStringLiteral("3,5")), QStringLiteral("3.50"));
    // Text that does not convert is left as typed, not padded or erased.
    EXPECT_EQ(envelopeTotalOnBlur(QStringLiteral("5,")), QStringLiteral("5,"));
}

// The expected times fit 160 ms plus 0.9 ms per unit of offset, rounded: 1 gives 160.9, so 161,
// and 288 gives 419.2, so 419. At or above the top there is nothing to glide, hence 0 rather than
// 160.
TEST(EnvelopeFormRulesTest, AScrolledFormGlidesBackFasterTheLessItIsScrolled) {
    struct Case {
        double offset;
        int ms;
    };
    // 300 down would take 430 ms: the glide is capped at 420.
    const Case cases[] = {{300, 420}, {100, 250}, {1, 161}, {289, 420},
                          {288, 419}, {0, 0},     {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(envelopeScrollBackDuration(c.offset).count(), c.ms);
    }
}

TEST(EnvelopeFormRulesTest, SendNeedsATitleSharesWithinTheLimitAndATotal) {
    EXPECT_EQ(envelopeShareLimit(10, true), 10);
    EXPECT_EQ(envelopeShareLimit(10, false), 9);
    EXPECT_EQ(envelopeShareLimit(std::nullopt, true), std::nullopt);
    struct Case {
        const char* why;
        QString title, number;
        std::optional<int> limit;
        QString total;
        bool valid;
    };
    const QString t = QStringLiteral("Tea");
    // Each refused row breaks a single condition, so a failure points at the rule that changed.
    // The first row also shows that the limit is inclusive: 10 shares of 10 pass.
    const Case cases[] = {
        {"everything there", t, QStringLiteral("10"), 10, QStringLiteral("12.50"), true},
        {"one over the limit", t, QStringLiteral("10"), 9, QStringLiteral("12.50"), false},
        {"0012 is twelve", t, QStringLiteral("0012"), 12, QStringLiteral("1"), true},
        {"no shares", t, QStringLiteral("0"), 10, QStringLiteral("1"), false},
        {"no number", t, QString(), 10, QStringLiteral("1"), false},
        {"a title of spaces", QStringLiteral("   "), QStringLiteral("1"), 10, QStringLiteral("1"),
         false},
        {"no members known", t, QStringLiteral("1"), std::nullopt, QStringLiteral("1"), false},
        {"nothing to share", t, QStringLiteral("1"), 10, QStringLiteral("0.00"), false},
        {"a total still typed", t, QStringLiteral("1"), 10, QStringLiteral("5,"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(envelopeFormValid(c.title, c.number, c.limit, c.total), c.valid);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
