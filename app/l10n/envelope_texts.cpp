/*
 * Words the red-envelope texts of AppLocalizations in English and Chinese. Fixed texts come from
 * one macro that turns a row into a method; texts with an amount, a name or a number are written
 * out below it and build their wording around the argument.
 */
#include "app/l10n/app_localizations.h"

namespace tovik {

// The method name must already be declared in AppLocalizations, since this defines a const member
// of it; the English wording comes first, the Chinese second.
#define TOVIK_ENVELOPE_TEXT(name, english, zh)                                                     \
    QString AppLocalizations::name() const {                                                       \
        return pick(english, zh);                                                                  \
    }

TOVIK_ENVELOPE_TEXT(redEnvelope, u"Red envelope", u"红包")
TOVIK_ENVELOPE_TEXT(envelopeSeeAllResults, u"See all results", u"查看全部结果")
TOVIK_ENVELOPE_TEXT(envelopeTapToOpen, u"Tap to open", u"点击拆开")
TOVIK_ENVELOPE_TEXT(envelopeExpired, u"Expired", u"已过期")
TOVIK_ENVELOPE_TEXT(envelopeBetterLuck, u"Better luck next time", u"下次好运")
TOVIK_ENVELOPE_TEXT(envelopeOpen, u"OPEN", u"开")
TOVIK_ENVELOPE_TEXT(envelopeLetterReceived, u"YOU RECEIVED", u"你领到了")
TOVIK_ENVELOPE_TEXT(envelopeEmptyGlyph, u"空", u"空")
TOVIK_ENVELOPE_TEXT(envelopePaidOffPlatform, u"Paid out by the sender off-platform.",
                    u"由发送者在平台外发放。")
TOVIK_ENVELOPE_TEXT(allEnvelopesClaimed, u"All envelopes have been claimed", u"红包已被领完")
TOVIK_ENVELOPE_TEXT(envelopeSeeAllResultsLink, u"See all results ›", u"查看全部结果 ›")
TOVIK_ENVELOPE_TEXT(envelopeResults, u"Results", u"领取结果")
TOVIK_ENVELOPE_TEXT(envelopeAllClaimedTag, u"ALL CLAIMED", u"已领完")
TOVIK_ENVELOPE_TEXT(envelopeExportAction, u"Export", u"导出")
TOVIK_ENVELOPE_TEXT(envelopeSaved, u"Saved", u"已保存")
TOVIK_ENVELOPE_TEXT(envelopeCouldntSave, u"Couldn't save", u"保存失败")
TOVIK_ENVELOPE_TEXT(envelopeTitleLabel, u"TITLE", u"标题")
TOVIK_ENVELOPE_TEXT(envelopeNumberLabel, u"NUMBER", u"个数")
TOVIK_ENVELOPE_TEXT(envelopeTotalLabel, u"TOTAL", u"总金额")
TOVIK_ENVELOPE_TEXT(envelopeSplitLabel, u"SPLIT", u"分配方式")
TOVIK_ENVELOPE_TEXT(envelopeLuckyNote, u"Amounts are random. The total still adds up.",
                    u"金额随机，总和仍等于总金额。")
TOVIK_ENVELOPE_TEXT(envelopeAllowSender, u"Allow sender to claim", u"允许发送者领取")
TOVIK_ENVELOPE_TEXT(envelopeClosingNote, u"Ends in 48 hours. Velmo calculates the draw only.",
                    u"48 小时后结束。Orvane仅计算抽取结果。")

#undef TOVIK_ENVELOPE_TEXT

QString AppLocalizations::envelopeYouReceived(const QString& amount) const {
    // The space belongs to the prefix, so an amount of "5.00" reads "You received 5.00".
    return pick(u"You received ", u"你领到了 ") + amount;
}

// The name leads in both languages and is joined by concatenation, so a percent sign followed by a
// digit in it stays as typed.
QString AppLocalizations::sentARedEnvelope(const QString& sender) const {
    return sender + pick(u" sent a red envelope", u" 发了一个红包");
}

QString AppLocalizations::envelopeSplit(bool lucky) const {
    return lucky ? pick(u"Lucky", u"拼手气") : pick(u"Equal", u"平均");
}

// Chinese puts the word for claimed before the numbers and English after them, hence two whole
// patterns.
QString AppLocalizations::envelopeSummary(bool lucky, int drawn, int total) const {
    if (isChinese()) {
        return QStringLiteral("%1 · 已领取 %2 / %3")
            .arg(envelopeSplit(lucky))
            .arg(drawn)
            .arg(total);
    }
    // With lucky true, 3 drawn and 10 in total this gives "Lucky · 3 / 10 claimed"; each arg call
    // fills the lowest-numbered marker left.
    return QStringLiteral("%1 · %2 / %3 claimed").arg(envelopeSplit(lucky)).arg(drawn).arg(total);
}

QString AppLocalizations::envelopeMax(int limit) const {
    return pick(u"Max ", u"上限 ") + QString::number(limit);
}

} // namespace tovik
