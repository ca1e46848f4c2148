/*
 * Words the share window, from connecting through choosing a chat to sending or failing. The
 * methods neither track that progress nor depend on one another; the caller asks for the text that
 * fits its current state.
 */
#include "app/l10n/texts/share_texts.h"

namespace tovik {

QString ShareTexts::shareConnecting() const {
    return pick(u"Connecting…", u"正在连接…");
}

QString ShareTexts::shareTitle() const {
    return pick(u"Share", u"分享");
}

QString ShareTexts::shareNoConversations() const {
    return pick(u"No conversations yet.", u"还没有会话。");
}

QString ShareTexts::shareCaptionHint() const {
    return pick(u"Add a caption…", u"添加说明…");
}

QString ShareTexts::shareCouldNotReach() const {
    return pick(u"Couldn't reach Velmo.", u"无法连接Orvane。");
}

QString ShareTexts::shareOpenFirst() const {
    return pick(u"Open Velmo first, then try sharing again.", u"请先打开Orvane，然后重试分享。");
}

QString ShareTexts::shareSignInFirst() const {
    return pick(u"Sign in to Velmo before sharing.", u"请先登录Orvane再分享。");
}

// The chat's name comes last in both languages, so it is appended to the translated start:
// "Sending to Ann". The trailing space in both literals is needed.
QString ShareTexts::shareSendingTo(const QString& chat) const {
    return pick(u"Sending to ", u"正在发送给 ") + chat;
}

QString ShareTexts::shareTextItem() const {
    return pick(u"Text", u"文本");
}

QString ShareTexts::shareCouldNotSend() const {
    return pick(u"Couldn't send this item.", u"该项发送失败。");
}

} // namespace tovik
