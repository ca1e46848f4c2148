// One keystroke of the composer's text model: a letter typed at the end and in the middle of a
// 2,000-character text carrying 200 spans (with a backspace to restore the text), and a space
// typed after the last of 50 web addresses (the path that asks the link finder). The counters
// report how often the link finder ran per typed letter (it must be 0) and per space.

#include "app/models/composer/composer_text_controller.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {
namespace TOVIK_UNITY_ID {

using tovik::ComposerSelection;
using tovik::ComposerTextController;
using tovik::Rich;
using tovik::TextSpanDecorationType;
using tovik::TextSpanEntities;
using tovik::TextSpanEntity;
using tovik::UrlMatch;

// 1,999 user-perceived characters: words with an emoji now and then (two code units each), so
// the cap has to count clusters on every insertion.
QString composerBenchText() {
    QString text;
    int characters = 0;
    while (characters < 1999) {
        if (characters % 20 == 19) {
            text += QString::fromUtf16(u"\U0001F600");
        } else {
            text += characters % 7 == 6 ? u' ' : QChar(u'a' + characters % 26);
        }
        ++characters;
    }
    return text;
}

TextSpanEntities composerBenchSpans(const QString& text) {
    TextSpanEntities spans;
    const TextSpanDecorationType types[] = {TextSpanDecorationType::bold,
                                            TextSpanDecorationType::italic,
                                            TextSpanDecorationType::underline};
    const qsizetype step = text.size() / 200;
    for (int i = 0; i < 200; ++i) {
        const qsizetype start = i * step;
        spans.push_back(TextSpanEntity::decoration(start, start + step / 2, types[i % 3]));
    }
    return spans;
}

struct CountingBenchMatcher {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<QList<UrlMatch>> matches = std::make_shared<QList<UrlMatch>>();

    ComposerTextController::Matcher function() const {
        return [calls = calls, matches = matches](const QString&) {
            ++*calls;
            return *matches;
        };
    }
};

void typeAndErase(ComposerTextController& controller, qsizetype at, const QString& typed) {
    QString text = controller.text();
    text.insert(at, typed);
    controller.setValue({text, ComposerSelection::collapsed(at + typed.size())});
    text.remove(at, typed.size());
    controller.setValue({text, ComposerSelection::collapsed(at)});
}

void runLetterBench(benchmark::State& state, bool middle) {
    CountingBenchMatcher matcher;
    ComposerTextController controller(matcher.function());
    const QString text = composerBenchText();
    controller.load(Rich(text, composerBenchSpans(text), QList<UrlMatch>{}));
    const qsizetype at = middle ? text.size() / 2 + 1 : text.size();
    for (auto _ : state) {
        typeAndErase(controller, at, QStringLiteral("x"));
    }
    // Each iteration is two keystrokes: the letter and the backspace.
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["matcher_calls_per_letter"] =
        static_cast<double>(*matcher.calls) / static_cast<double>(state.iterations());
    state.counters["graphemes"] = ComposerTextController::graphemeCount(text) + 1;
}

void BM_ComposerLetterAtEnd(benchmark::State& state) {
    runLetterBench(state, false);
}
BENCHMARK(BM_ComposerLetterAtEnd)->Unit(benchmark::kMicrosecond);

void BM_ComposerLetterInMiddle(benchmark::State& state) {
    runLetterBench(state, true);
}
BENCHMARK(BM_ComposerLetterInMiddle)->Unit(benchmark::kMicrosecond);

void BM_ComposerSpaceAfterAddress(benchmark::State& state) {
    CountingBenchMatcher matcher;
    QString text;
    for (int i = 0; i < 50; ++i) {
        text += QStringLiteral("see ");
        const auto start = static_cast<int>(text.size());
        const QString address = QStringLiteral("site%1.com").arg(i);
        text += address;
        matcher.matches->append(
            {start, start + static_cast<int>(address.size()), address, tovik::UrlMatchKind::web});
        text += QStringLiteral(" and more words here, ");
    }
    text.chop(QStringLiteral(" and more words here, ").size());
    ComposerTextController controller(matcher.function());
    controller.load(Rich(text, {}, QList<UrlMatch>{}));
    for (auto _ : state) {
        typeAndErase(controller, text.size(), QStringLiteral(" "));
        // Undo the conversion so that every iteration converts again.
        state.PauseTiming();
        controller.undoConversion();
        controller.load(Rich(text, {}, QList<UrlMatch>{}));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["matcher_calls_per_space"] =
        static_cast<double>(*matcher.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ComposerSpaceAfterAddress)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
