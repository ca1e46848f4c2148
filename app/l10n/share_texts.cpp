/*
 * Words the share window's texts in English and Chinese, from connecting and choosing a
 * conversation to sending and its failures.
 */
#include "app/l10n/app_localizations.h"

namespace tovik {

QString AppLocalizations::shareConnecting() const {
    return pick(u"Connecting…", u"正在连接…");
}

QString AppLocalizations::shareTitle() const {
    return pick(u"Share", u"分享");
}

QString AppLocalizations::shareNoConversations() const {
    return pick(u"No conversations yet.", u"还没有会话。");
}

QString AppLocalizations::shareCaptionHint() const {
    return pick(u"Add a caption…", u"添加说明…");
}

// Names the problem alone; the advice to open the application first is a separate text,
// shareOpenFirst.
QString AppLocalizations::shareCouldNotReach() const {
    return pick(u"Couldn't reach Velmo.", u"无法连接Orvane。");
}

QString AppLocalizations::shareOpenFirst() const {
    return pick(u"Open Velmo first, then try sharing again.", u"请先打开Orvane，然后重试分享。");
}

QString AppLocalizations::shareSignInFirst() const {
    return pick(u"Sign in to Velmo before sharing.", u"请先登录Orvane再分享。");
}

// The chat's name is appended unchanged after the prefix's trailing space: "Team" gives "Sending
// to Team".
QString AppLocalizations::shareSendingTo(const QString& chat) const {
    return pick(u"Sending to ", u"正在发送给 ") + chat;
}

QString AppLocalizations::shareTextItem() const {
    return pick(u"Text", u"文本");
}

QString AppLocalizations::shareCouldNotSend() const {
    return pick(u"Couldn't send this item.", u"该项发送失败。");
}

} // namespace tovik
