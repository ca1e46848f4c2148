/*
 * Checks meetsPasswordRule() against a table of passwords decoded from UTF-8, then against one
 * made of CJK characters and digits.
 */
#include "app/pages/auth/password_rule.h"

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

TEST(PasswordRule, NeedsSixUnitsAnAsciiLetterAndADigit) {
    const std::pair<const char*, bool> cases[] = {
        {"ab1cd", false},  {"ab1cde", true}, {"123456", false},
        {"abcdef", false}, {"a 1 .!", true}, {"é1ab c", true},
    };
    for (const auto& [password, ok] : cases) {
        EXPECT_EQ(meetsPasswordRule(QString::fromUtf8(password)), ok) << password;
    }
    // Six units with a digit, so only the missing ASCII letter fails it.
    EXPECT_FALSE(meetsPasswordRule(QStringLiteral("汉字汉字12")));
}

} // namespace TOVIK_UNITY_ID
} // namespace
