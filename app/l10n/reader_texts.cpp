#include "app/l10n/reader_texts.h"

namespace tovik {
namespace {

QString pick(const AppLocalizations& texts, const char16_t* english, const char16_t* chinese) {
    return QString::fromUtf16(texts.isChinese() ? chinese : english);
}

} // namespace

QString unreadForReader(const AppLocalizations& texts, std::int64_t count) {
    return texts.isChinese() ? QStringLiteral("%1 条未读").arg(count)
                             : QStringLiteral("%1 unread").arg(count);
}

QString messageSentState(const AppLocalizations& texts) {
    return pick(texts, u"sent", u"已发送");
}

QString messageDeliveredState(const AppLocalizations& texts) {
    return pick(texts, u"delivered", u"已送达");
}

QString messageSeenState(const AppLocalizations& texts) {
    return pick(texts, u"seen", u"已读");
}

QString messageFailedState(const AppLocalizations& texts) {
    return pick(texts, u"failed", u"发送失败");
}

} // namespace tovik
