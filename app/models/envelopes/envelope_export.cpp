/*
 * Produces the texts for sharing an envelope's results: the CSV body, its file name and the
 * summary line. Nicknames are the only free text in the rows, so they alone go through
 * `envelopeCsvField`; the other columns are formatted here from numbers.
 */
#include "app/models/envelopes/envelope_export.h"

#include <QDateTime>
#include <QTimeZone>

namespace tovik {
namespace {

// Limits the name before ".csv" is added, so the whole file name can reach 204 bytes.
constexpr qsizetype kEnvelopeCsvNameBytes = 200;

// A spreadsheet reads a cell that begins with one of these as a formula (or as the start of
// one); nicknames are other people's text, so such a cell gets an apostrophe in front and is read
// as text.
bool spreadsheetWouldRun(const QString& text) {
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && kFormulaStarts.contains(text.front());
}

QString envelopeCsvField(const QString& given) {
    // The apostrophe goes in before the quoting test, so it lands inside the quotes: =1,2 becomes
    // "'=1,2".
    const QString text = spreadsheetWouldRun(given) ? QLatin1Char('\'') + given : given;
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(',')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
        return text;
    }
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, which must stay single.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString envelopeCsvMinute(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm")) +
           QLatin1Char('Z');
}

} // namespace

QString envelopeCsv(const Envelope& envelope,
                    const std::function<QString(std::int64_t uid)>& nickname) {
    QString csv = QStringLiteral("nickname,user_id,amount,claimed_at\n");
    for (const proto::LotteryRedPacketShare& share : envelope.redPacket().results()) {
        // `nickname` is called once per share, so it must hold a function.
        csv += envelopeCsvField(nickname(share.uid()));
        csv += QLatin1Char(',') + QString::number(share.uid());
        csv += QLatin1Char(',') + formatCents(share.amount());
        csv += QLatin1Char(',') + envelopeCsvMinute(share.createdAt());
        csv += QLatin1Char('\n');
    }
    return csv;
}

QString envelopeCsvName(const QString& title, const AppLocalizations& texts) {
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|\n\r");
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        // Tested before the control category, so LF and CR become "_" while a tab is dropped.
        if (kForbidden.contains(c)) {
            name += QLatin1Char('_');
        } else if (c.category() != QChar::Other_Control) {
            name += c;
        }
    }
    name = name.trimmed();
    if (name.toUtf8().size() > kEnvelopeCsvNameBytes) {
        // Cut on a character boundary: whole code points only.
        QString cut;
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < name.size();) {
            // A surrogate pair is measured and copied as one unit, so it is never split. After 199
            // bytes, a three-byte character no longer fits and the name ends at 199.
            const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            const qsizetype size = name.mid(i, length).toUtf8().size();
            if (bytes + size > kEnvelopeCsvNameBytes) {
                break;
            }
            cut += name.mid(i, length);
            bytes += size;
            i += length;
        }
        // The cut can leave a space at the end, so the name is trimmed again.
        name = cut.trimmed();
    }
    if (name.isEmpty()) {
        name = texts.redEnvelope();
    }
    return name + QStringLiteral(".csv");
}

QString envelopeResultsSummary(const Envelope& envelope, const AppLocalizations& texts) {
    return texts.envelopeSummary(envelope.redPacket().random(), envelope.redPacket().drawnCount(),
                                 envelope.lottery().total());
}

} // namespace tovik
