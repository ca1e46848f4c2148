// The message bubble's two costs: measuring a long message (its spans built and its text laid
// out), and painting a window of 30 bubbles from their cached layouts (one frame of scrolling
// the chat). The window paint should stay below 2 ms.

#include "app/widgets/message/message_bubble.h"
#include "tests/app/widgets/message/message_samples.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Measures a long bubble built afresh in each iteration, and paints a column of prepared bubbles
// into an offscreen image. Both benchmarks take their width limits from streamOptions and measure
// at the stream width less 38. For painting, measure runs once per bubble during setup, and the
// loop then reads the resulting layout sizes, so that order must be kept.
constexpr double kStreamWidth = 480;

// About 1,000 characters with 20 entities: links, mentions, bold, italic, monospace.
Message longMessage() {
    QString text;
    TextSpanEntities entities;
    QList<UrlMatch> links;
    const QString sentence = QStringLiteral("The quarterly plan covers hiring, budget and the new "
                                            "office; please read it before Friday. ");
    // The sentence is 91 units long, so the loop stops after eleven passes, at 1,001 units. The
    // pass number picks the kind of entity in turn.
    for (int i = 0; text.size() < 1000; ++i) {
        const auto start = text.size();
        text += sentence;
        switch (i % 5) {
        case 0:
            // Positions are a start and an end relative to this sentence: 4 and 13 enclose the
            // nine letters of "quarterly". They must be adjusted if the sentence changes.
            entities.push_back(
                TextSpanEntity::decoration(start + 4, start + 13, TextSpanDecorationType::bold));
            break;
        case 1:
            entities.push_back(
                TextSpanEntity::decoration(start + 23, start + 29, TextSpanDecorationType::italic));
            break;
        case 2:
            entities.push_back(TextSpanEntity::mention(start, start + 3, 9));
            break;
        case 3:
            entities.push_back(TextSpanEntity::decoration(start + 31, start + 37,
                                                          TextSpanDecorationType::monospace));
            break;
        default:
            // The link is recorded twice with the same range and target, as a stored match and as
            // an entity, because Rich is given both lists.
            links.push_back(UrlMatch{static_cast<int>(start + 42), static_cast<int>(start + 48),
                                     QStringLiteral("https://example.com/plan")});
            entities.push_back(TextSpanEntity::link(start + 42, start + 48,
                                                    QStringLiteral("https://example.com/plan")));
            break;
        }
    }
    entities.resize(20);
    Message message = test::sampleMessage(test::kSamplePeerUid, {});
    message.content.rich = Rich(text, entities, links);
    return message;
}

// The 38 passed here is also subtracted from the width given to measure and used as the left edge
// when painting, so these places have to change together.
MessageBubble::Options streamOptions() {
    const auto widths = MessageBubbleLayout::streamWidths(kStreamWidth, false, 16, 38);
    return {.ownUid = test::kSampleOwnUid,
            .textMaxWidth = widths.textMax,
            .mediaMaxWidth = widths.mediaMax};
}

void BM_MessageBubbleMeasureLong(benchmark::State& state) {
    const Message message = longMessage();
    MessageBubble::Actions actions;
    actions.openLink = [](const QString&, const QString&) {};
    for (auto _ : state) {
        // The bubble is constructed inside the loop so that no layout from an earlier iteration
        // can be reused. The message and actions are prepared outside it.
        MessageBubble bubble(message, streamOptions(), actions);
        benchmark::DoNotOptimize(bubble.measure(kStreamWidth - 38));
    }
}
BENCHMARK(BM_MessageBubbleMeasureLong)->Unit(benchmark::kMicrosecond);

void BM_MessageBubblePaintWindowOf30(benchmark::State& state) {
    std::vector<std::unique_ptr<MessageBubble>> bubbles;
    const QStringList texts = {
        QStringLiteral("Morning! Are we still on for the review at 10?"),
        QStringLiteral("Yes, room B. I'll bring the slides and the numbers from March."),
        QStringLiteral("ok"),
        QStringLiteral("Could you also check example.com/q3-plan before we start? The second "
                       "half has the hiring plan and I'd like your view on it."),
    };
    double height = 0;
    std::vector<double> tops;
    for (int i = 0; i < 30; ++i) {
        // Every third bubble is the account's own while the texts repeat every four, so all twelve
        // pairings of side and text occur.
        Message message = test::sampleMessage(
            i % 3 == 0 ? test::kSampleOwnUid : test::kSamplePeerUid, texts[i % texts.size()]);
        auto bubble = std::make_unique<MessageBubble>(std::move(message), streamOptions());
        // The top is stored before the height grows, so each bubble starts 4 below the end of the
        // previous one: a first height of 40 puts the second at 44.
        tops.push_back(height);
        height += bubble->measure(kStreamWidth - 38).height() + 4;
        bubbles.push_back(std::move(bubble));
    }
    // The image is as tall as the whole column, so all 30 bubbles are drawn into the frame and
    // none is left outside it.
    QImage frame(static_cast<int>(kStreamWidth), static_cast<int>(height),
                 QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Creating the painter and clearing the frame to white are part of the measured time, as
        // is ending the painter.
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), Qt::white);
        for (std::size_t i = 0; i < bubbles.size(); ++i) {
            bubbles[i]->paint(painter, QRectF(QPointF(38, tops[i]), bubbles[i]->layout().size));
        }
        painter.end();
        // Makes the compiler treat the painted pixels as observed, so the writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MessageBubblePaintWindowOf30)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
