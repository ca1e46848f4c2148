#include "app/l10n/envelope_texts.h"

#include "app/l10n/bilingual_wording.h"

namespace tovik {

#define TOVIK_ENVELOPE_TEXT(name, english, zh)                                                     \
    QString EnvelopeTexts::name() const {                                                          \
        return bilingualWording(chinese, english, zh);                                             \
    }

TOVIK_ENVELOPE_TEXT(redEnvelope, u"Red envelope", u"红包")
TOVIK_ENVELOPE_TEXT(seeAllResults, u"See all results", u"查看全部结果")
TOVIK_ENVELOPE_TEXT(tapToOpen, u"Tap to open", u"点击拆开")
TOVIK_ENVELOPE_TEXT(expired, u"Expired", u"已过期")
TOVIK_ENVELOPE_TEXT(betterLuck, u"Better luck next time", u"下次好运")
TOVIK_ENVELOPE_TEXT(open, u"OPEN", u"开")
TOVIK_ENVELOPE_TEXT(back, u"Back", u"返回")
TOVIK_ENVELOPE_TEXT(letterReceived, u"YOU RECEIVED", u"你领到了")
TOVIK_ENVELOPE_TEXT(emptyGlyph, u"空", u"空")
TOVIK_ENVELOPE_TEXT(paidOffPlatform, u"Paid out by the sender off-platform.",
                    u"由发送者在平台外发放。")
TOVIK_ENVELOPE_TEXT(allEnvelopesClaimed, u"All envelopes have been claimed", u"红包已被领完")
TOVIK_ENVELOPE_TEXT(seeAllResultsLink, u"See all results ›", u"查看全部结果 ›")
TOVIK_ENVELOPE_TEXT(tapToRetry, u"Tap to retry", u"点击重试")
TOVIK_ENVELOPE_TEXT(somethingWentWrong, u"Something went wrong.", u"出错了。")
TOVIK_ENVELOPE_TEXT(results, u"Results", u"领取结果")
TOVIK_ENVELOPE_TEXT(allClaimedTag, u"ALL CLAIMED", u"已领完")
TOVIK_ENVELOPE_TEXT(you, u"You", u"你")
TOVIK_ENVELOPE_TEXT(exportAction, u"Export", u"导出")
TOVIK_ENVELOPE_TEXT(close, u"Close", u"关闭")
TOVIK_ENVELOPE_TEXT(saved, u"Saved", u"已保存")
TOVIK_ENVELOPE_TEXT(couldntSave, u"Couldn't save", u"保存失败")
TOVIK_ENVELOPE_TEXT(titleLabel, u"TITLE", u"标题")
TOVIK_ENVELOPE_TEXT(numberLabel, u"NUMBER", u"个数")
TOVIK_ENVELOPE_TEXT(totalLabel, u"TOTAL", u"总金额")
TOVIK_ENVELOPE_TEXT(splitLabel, u"SPLIT", u"分配方式")
TOVIK_ENVELOPE_TEXT(luckyNote, u"Amounts are random. The total still adds up.",
                    u"金额随机，总和仍等于总金额。")
TOVIK_ENVELOPE_TEXT(allowSender, u"Allow sender to claim", u"允许发送者领取")
TOVIK_ENVELOPE_TEXT(closingNote, u"Ends in 48 hours. Velmo calculates the draw only.",
                    u"48 小时后结束。Orvane仅计算抽取结果。")
TOVIK_ENVELOPE_TEXT(send, u"Send", u"发送")

#undef TOVIK_ENVELOPE_TEXT

QString EnvelopeTexts::youReceived(const QString& amount) const {
    return bilingualWording(chinese, u"You received ", u"你领到了 ") + amount;
}

QString EnvelopeTexts::sentARedEnvelope(const QString& sender) const {
    return sender + bilingualWording(chinese, u" sent a red envelope", u" 发了一个红包");
}

QString EnvelopeTexts::split(bool lucky) const {
    return lucky ? bilingualWording(chinese, u"Lucky", u"拼手气")
                 : bilingualWording(chinese, u"Equal", u"平均");
}

QString EnvelopeTexts::summary(bool lucky, int drawn, int total) const {
    if (chinese) {
        return QStringLiteral("%1 · 已领取 %2 / %3").arg(split(lucky)).arg(drawn).arg(total);
    }
    return QStringLiteral("%1 · %2 / %3 claimed").arg(split(lucky)).arg(drawn).arg(total);
}

QString EnvelopeTexts::max(int limit) const {
    return bilingualWording(chinese, u"Max ", u"上限 ") + QString::number(limit);
}

} // namespace tovik
