/*
 * Checks the wording shown for sign-in failures in English and Chinese. A table pairs each listed
 * reason with its two expected texts, and the loop turns every row into an AuthError and asks
 * authErrorText for the text in both localizations. The comparison is exact, so changing a phrase
 * in either language means changing its row here as well.
 */
#include "app/core/session/session_auth.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/auth/auth_error_text.h"

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

TEST(AuthErrorText, EachReasonInBothLanguages) {
    using Reason = AuthError::Reason;
    struct Case {
        Reason reason;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {Reason::wrongCredentials, "Username or password incorrect", "用户名或密码错误"},
        {Reason::usernameTaken, "Username already exists", "用户名已存在"},
        {Reason::passwordRule,
         "Password must be at least 6 characters and include a letter and a number",
         "密码至少6位，且须包含字母和数字"},
        {Reason::invalidNickname, "Invalid nickname", "昵称无效"},
        {Reason::invalidActivationCode, "Invalid activation code", "激活码无效"},
        {Reason::notAvailableYet, "This isn't available yet.", "此功能尚未开放。"},
        {Reason::timedOut, "The server didn't respond in time.", "服务器响应超时。"},
        {Reason::unreachable, "Couldn't reach the server.", "无法连接到服务器。"},
        {Reason::other, "Something went wrong.", "出错了。"},
    };
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // The detail is the failure as logged; it never reaches the screen.
        const AuthError error{c.reason, QStringLiteral("RpcServerException(command=22)")};
        // The detail above matches neither expected text, so wording that let it through would
        // fail here. The literals are decoded as UTF-8 because the Chinese ones are not Latin-1.
        EXPECT_EQ(authErrorText(error, english), QString::fromUtf8(c.english));
        EXPECT_EQ(authErrorText(error, chinese), QString::fromUtf8(c.chinese));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
