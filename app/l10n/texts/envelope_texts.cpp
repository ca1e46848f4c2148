/*
 * Builds the red-envelope wording in English or Chinese. Most methods return one fixed pair
 * through the inherited pick; a few join a caller's name, amount or limit to it. envelopeSummary()
 * instead chooses a whole template with isChinese() and takes its first word from envelopeSplit(),
 * so both must follow the same language.
 */
#include "app/l10n/texts/envelope_texts.h"

namespace tovik {

QString EnvelopeTexts::redEnvelope() const {
    return pick(u"Red envelope", u"红包");
}

QString EnvelopeTexts::envelopeSeeAllResults() const {
    return pick(u"See all results", u"查看全部结果");
}

QString EnvelopeTexts::envelopeTapToOpen() const {
    return pick(u"Tap to open", u"点击拆开");
}

QString EnvelopeTexts::envelopeExpired() const {
    return pick(u"Expired", u"已过期");
}

QString EnvelopeTexts::envelopeBetterLuck() const {
    return pick(u"Better luck next time", u"下次好运");
}

// The space that parts the words from the amount sits at the end of each literal; trimming it
// would run them together. "12.50" gives "You received 12.50".
QString EnvelopeTexts::envelopeYouReceived(const QString& amount) const {
    return pick(u"You received ", u"你领到了 ") + amount;
}

QString EnvelopeTexts::envelopeOpen() const {
    return pick(u"OPEN", u"开");
}

// The sender's name comes first in both languages, so each literal starts with the space that
// follows it.
QString EnvelopeTexts::sentARedEnvelope(const QString& sender) const {
    return sender + pick(u" sent a red envelope", u" 发了一个红包");
}

QString EnvelopeTexts::envelopeLetterReceived() const {
    return pick(u"YOU RECEIVED", u"你领到了");
}

// Both languages show the same Chinese character, so the text doesn't change with the language.
QString EnvelopeTexts::envelopeEmptyGlyph() const {
    return pick(u"空", u"空");
}

QString EnvelopeTexts::envelopePaidOffPlatform() const {
    return pick(u"Paid out by the sender off-platform.", u"由发送者在平台外发放。");
}

QString EnvelopeTexts::allEnvelopesClaimed() const {
    return pick(u"All envelopes have been claimed", u"红包已被领完");
}

// Same words as envelopeSeeAllResults() plus the › mark, which is part of the text and needn't be
// drawn separately.
QString EnvelopeTexts::envelopeSeeAllResultsLink() const {
    return pick(u"See all results ›", u"查看全部结果 ›");
}

QString EnvelopeTexts::envelopeResults() const {
    return pick(u"Results", u"领取结果");
}

QString EnvelopeTexts::envelopeSplit(bool lucky) const {
    return lucky ? pick(u"Lucky", u"拼手气") : pick(u"Equal", u"平均");
}

// With lucky true, 3 drawn and 10 in total, the English reads "Lucky · 3 / 10 claimed" and the
// Chinese "拼手气 · 已领取 3 / 10". The counts are neither checked nor clamped.
QString EnvelopeTexts::envelopeSummary(bool lucky, int drawn, int total) const {
    if (isChinese()) {
        return QStringLiteral("%1 · 已领取 %2 / %3")
            .arg(envelopeSplit(lucky))
            .arg(drawn)
            .arg(total);
    }
    return QStringLiteral("%1 · %2 / %3 claimed").arg(envelopeSplit(lucky)).arg(drawn).arg(total);
}

QString EnvelopeTexts::envelopeAllClaimedTag() const {
    return pick(u"ALL CLAIMED", u"已领完");
}

QString EnvelopeTexts::envelopeExportAction() const {
    return pick(u"Export", u"导出");
}

QString EnvelopeTexts::envelopeSaved() const {
    return pick(u"Saved", u"已保存");
}

QString EnvelopeTexts::envelopeCouldntSave() const {
    return pick(u"Couldn't save", u"保存失败");
}

QString EnvelopeTexts::envelopeTitleLabel() const {
    return pick(u"TITLE", u"标题");
}

QString EnvelopeTexts::envelopeNumberLabel() const {
    return pick(u"NUMBER", u"个数");
}

QString EnvelopeTexts::envelopeTotalLabel() const {
    return pick(u"TOTAL", u"总金额");
}

QString EnvelopeTexts::envelopeSplitLabel() const {
    return pick(u"SPLIT", u"分配方式");
}

// QString::number writes plain digits without group separators, so 1000 gives "Max 1000".
QString EnvelopeTexts::envelopeMax(int limit) const {
    return pick(u"Max ", u"上限 ") + QString::number(limit);
}

QString EnvelopeTexts::envelopeLuckyNote() const {
    return pick(u"Amounts are random. The total still adds up.", u"金额随机，总和仍等于总金额。");
}

QString EnvelopeTexts::envelopeAllowSender() const {
    return pick(u"Allow sender to claim", u"允许发送者领取");
}

// The application's name and the 48 hours are typed into both sentences, so a change to
// CommonTexts::appTitle() or to the time limit has to be repeated here by hand.
QString EnvelopeTexts::envelopeClosingNote() const {
    return pick(u"Ends in 48 hours. Velmo calculates the draw only.",
                u"48 小时后结束。Orvane仅计算抽取结果。");
}

} // namespace tovik
