#include "app/l10n/share_texts.h"

#include "app/l10n/bilingual_wording.h"

namespace tovik {

#define TOVIK_SHARE_TEXT(name, english, zh)                                                        \
    QString ShareTexts::name() const {                                                             \
        return bilingualWording(chinese, english, zh);                                             \
    }

TOVIK_SHARE_TEXT(connecting, u"Connecting…", u"正在连接…")
TOVIK_SHARE_TEXT(title, u"Share", u"分享")
TOVIK_SHARE_TEXT(cancel, u"Cancel", u"取消")
TOVIK_SHARE_TEXT(send, u"Send", u"发送")
TOVIK_SHARE_TEXT(search, u"Search", u"搜索")
TOVIK_SHARE_TEXT(clear, u"Clear", u"清除")
TOVIK_SHARE_TEXT(noConversations, u"No conversations yet.", u"还没有会话。")
TOVIK_SHARE_TEXT(noResults, u"No Results", u"无结果")
TOVIK_SHARE_TEXT(captionHint, u"Add a caption…", u"添加说明…")
TOVIK_SHARE_TEXT(couldNotReach, u"Couldn't reach Velmo.", u"无法连接Orvane。")
TOVIK_SHARE_TEXT(retry, u"Retry", u"重试")
TOVIK_SHARE_TEXT(openFirst, u"Open Velmo first, then try sharing again.",
                 u"请先打开Orvane，然后重试分享。")
TOVIK_SHARE_TEXT(signInFirst, u"Sign in to Velmo before sharing.", u"请先登录Orvane再分享。")
TOVIK_SHARE_TEXT(textItem, u"Text", u"文本")
TOVIK_SHARE_TEXT(couldNotSend, u"Couldn't send this item.", u"该项发送失败。")

#undef TOVIK_SHARE_TEXT

QString ShareTexts::sendingTo(const QString& chat) const {
    return bilingualWording(chinese, u"Sending to ", u"正在发送给 ") + chat;
}

} // namespace tovik
