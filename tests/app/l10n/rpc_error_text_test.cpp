/*
 * Checks the text shown to the user for each kind of failed request, in English and Chinese.
 * Timeouts, lost connections and unimplemented calls have texts of their own; a server error and
 * an exception of another type share the general one.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/rpc_error_text.h"
#include "app/net/rpc_exceptions.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

TEST(RpcErrorText, EachKindOfFailureInBothLanguages) {
    struct Case {
        std::exception_ptr error;
        const char* english;
        const char* chinese;
    };
    // Details such as "socket lost" or "disk full" stay out of the expected texts, so internal
    // messages don't reach the user.
    const Case cases[] = {
        {std::make_exception_ptr(RpcUnimplementedException(24)), "This isn't available yet.",
         "此功能尚未开放。"},
        {std::make_exception_ptr(RpcTimeoutException(22, std::chrono::seconds(15))),
         "The server didn't respond in time.", "服务器响应超时。"},
        {std::make_exception_ptr(RpcUnavailableException(22, QStringLiteral("socket lost"))),
         "Couldn't reach the server.", "无法连接到服务器。"},
        {std::make_exception_ptr(RpcServerException(22, 500)), "Something went wrong.", "出错了。"},
        {std::make_exception_ptr(std::runtime_error("disk full")), "Something went wrong.",
         "出错了。"},
    };
    const AppLocalizationsEn english;
    const AppLocalizationsZh chinese;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // The Chinese literals aren't ASCII, so both columns are decoded as UTF-8 before the
        // comparison.
        EXPECT_EQ(rpcErrorText(english, c.error), QString::fromUtf8(c.english));
        EXPECT_EQ(rpcErrorText(chinese, c.error), QString::fromUtf8(c.chinese));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
