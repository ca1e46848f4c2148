/*
 * Words the screen for a failed start in English and Chinese: the explanation, a retry, copying
 * the error, and two resets that each have a confirming text.
 */
#include "app/l10n/texts/boot_failure_texts.h"

namespace tovik {

QString BootFailureTexts::bootFailedTitle() const {
    return pick(u"Velmo couldn't start", u"Orvane无法启动");
}

// Adjacent literals join without a separator, so the English keeps its space before the break, and
// the Chinese breaks inside its parenthesis with none.
QString BootFailureTexts::bootFailedExplanation() const {
    return pick(u"Something went wrong while starting. Try again first; if it keeps failing, "
                u"reset local data and sign in again (messages resync from the server).",
                u"启动时发生错误。可先重试；若持续失败，可清除本地数据后重新登录（"
                u"消息会从服务器重新同步）。");
}

QString BootFailureTexts::bootWorking() const {
    return pick(u"Working…", u"处理中…");
}

QString BootFailureTexts::bootTryAgain() const {
    return pick(u"Try again", u"重试");
}

QString BootFailureTexts::bootCopyErrorDetails() const {
    return pick(u"Copy error details", u"复制错误详情");
}

QString BootFailureTexts::bootErrorCopied() const {
    return pick(u"Copied", u"已复制");
}

QString BootFailureTexts::bootResetAccount() const {
    return pick(u"Reset account data & sign in again", u"清除账号数据并重新登录");
}

// Names the loss of unsent messages, which the first text, bootResetAccount, leaves out.
QString BootFailureTexts::bootConfirmResetAccount() const {
    return pick(u"Tap again to confirm — unsent messages will be lost",
                u"再次点按确认 — 未发送的消息将丢失");
}

QString BootFailureTexts::bootFullReset() const {
    return pick(u"Full reset", u"彻底重置");
}

QString BootFailureTexts::bootConfirmFullReset() const {
    return pick(u"Tap again to confirm full reset", u"再次点按确认彻底重置");
}

} // namespace tovik
