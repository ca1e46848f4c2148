/*
 * Words failed server calls and connection states in English or Chinese; all but
 * reconnectAttempt() are fixed pairs given to the inherited pick.
 */
#include "app/l10n/texts/connection_texts.h"

namespace tovik {

QString ConnectionTexts::rpcNotAvailableYet() const {
    return pick(u"This isn't available yet.", u"此功能尚未开放。");
}

QString ConnectionTexts::rpcTimedOut() const {
    return pick(u"The server didn't respond in time.", u"服务器响应超时。");
}

QString ConnectionTexts::rpcUnreachable() const {
    return pick(u"Couldn't reach the server.", u"无法连接到服务器。");
}

QString ConnectionTexts::somethingWentWrong() const {
    return pick(u"Something went wrong.", u"出错了。");
}

QString ConnectionTexts::retry() const {
    return pick(u"Retry", u"重试");
}

QString ConnectionTexts::reconnecting() const {
    return pick(u"Reconnecting…", u"正在重新连接…");
}

// Puts attempt in %1 and seconds in %2 in both languages, so 3 and 5 give "Attempt 3 · retrying in
// 5s". The numbers appear as given, so the caller decides where counting starts and does any
// rounding.
QString ConnectionTexts::reconnectAttempt(int attempt, int seconds) const {
    if (isChinese()) {
        return QStringLiteral("第 %1 次尝试 · %2 秒后重试").arg(attempt).arg(seconds);
    }
    return QStringLiteral("Attempt %1 · retrying in %2s").arg(attempt).arg(seconds);
}

QString ConnectionTexts::connecting() const {
    return pick(u"Connecting…", u"连接中…");
}

QString ConnectionTexts::offline() const {
    return pick(u"Offline", u"已离线");
}

} // namespace tovik
