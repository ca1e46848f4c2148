// The application's link pass over a 100,000-unit message that another user can send: the host's
// finder with the custom-scheme scan (`XUrl::match`, as a message is stored), and the rich-text
// pass that builds a bubble's runs from it (`Rich`, for a user's text and for a bot's markup).
// Each message is shaped to make a scan that starts again at every letter read the rest of the
// text each time. The goal is well under 50 ms each.

#include "app/models/custom_scheme_links.h"
#include "app/models/rich.h"
#include "app/models/x_url.h"
#include "native/vexo/link_detector.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

constexpr qsizetype kUnits = 100'000;

// "a.a.a. ... a. x://y": one run of scheme characters that ends in no "://", then a link.
QString schemeRunMessage() {
    const QString link = QStringLiteral(" x://y");
    return QStringLiteral("a.").repeated((kUnits - link.size()) / 2) + link;
}

// "@[@[@[ ...": the start of a bot's mention, again and again, that never closes.
QString openMentionsMessage() {
    return QStringLiteral("@[").repeated(kUnits / 2);
}

const QString& shaped(int shape) {
    static const QString messages[] = {schemeRunMessage(), openMentionsMessage()};
    return messages[shape];
}

void nameShape(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "a. repeated, then x://y" : "@[ repeated");
    state.counters["units"] = static_cast<double>(shaped(static_cast<int>(state.range(0))).size());
}

void BM_LinkPassMatch(benchmark::State& state) {
    const QString& text = shaped(static_cast<int>(state.range(0)));
    const NativeUrlMatcher finder{vexo_match_url, vexo_free};
    qsizetype links = 0;
    for (auto _ : state) {
        const QList<UrlMatch> found = XUrl::match(text, finder);
        links = found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    nameShape(state);
    state.counters["links"] = static_cast<double>(links);
    state.counters["unitsRead"] =
        static_cast<double>(findCustomSchemeLinks(text).unitsRead); // the scan's own work
}
BENCHMARK(BM_LinkPassMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The bubble's runs: the links found as above (the bench exports the host's finder, as Orvane
// does), then the mentions, entities and runs.
void BM_LinkPassRich(benchmark::State& state) {
    const QString& text = shaped(static_cast<int>(state.range(0)));
    std::size_t runs = 0;
    for (auto _ : state) {
        const Rich rich(text);
        runs = rich.runs().size();
        benchmark::DoNotOptimize(rich.runs().data());
    }
    nameShape(state);
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_LinkPassRich)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A bot's text: its markup is read first, then the links of what remains.
void BM_LinkPassBotRich(benchmark::State& state) {
    const QString& text = shaped(static_cast<int>(state.range(0)));
    std::size_t runs = 0;
    for (auto _ : state) {
        const Rich rich(text, {}, std::nullopt, true);
        runs = rich.runs().size();
        benchmark::DoNotOptimize(rich.runs().data());
    }
    nameShape(state);
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_LinkPassBotRich)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
