// The emoji panel's data: reading and parsing the packaged catalogue and keyword index (once per
// process at run time; the goal is under 20 ms for both), and a keyword search over the whole
// index as the panel runs it on every change of the query (goal: under 2 ms).

#include "app/models/emoji/emoji_catalog.h"
#include "app/models/emoji/emoji_keywords.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

QByteArray emojiAsset(QStringView path) {
    QFile file(path.toString());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void BM_EmojiAssetsLoad(benchmark::State& state) {
    for (auto _ : state) {
        const EmojiCatalog catalog =
            EmojiCatalog::parse(QString::fromUtf8(emojiAsset(EmojiCatalog::kAssetPath)));
        const EmojiKeywords keywords =
            EmojiKeywords::parse(emojiAsset(EmojiKeywords::kAssetPath), catalog);
        benchmark::DoNotOptimize(keywords.entryCount(QStringLiteral("en")));
        if (catalog.glyphCount() == 0) {
            state.SkipWithError("no packaged catalogue");
            return;
        }
    }
}
BENCHMARK(BM_EmojiAssetsLoad)->Unit(benchmark::kMillisecond);

// Queries of one, two and three letters in the English and the Chinese interface (the Chinese
// one searches the English index as well).
void BM_EmojiKeywordsMatch(benchmark::State& state) {
    static const EmojiCatalog catalog =
        EmojiCatalog::parse(QString::fromUtf8(emojiAsset(EmojiCatalog::kAssetPath)));
    static const EmojiKeywords keywords =
        EmojiKeywords::parse(emojiAsset(EmojiKeywords::kAssetPath), catalog);
    const QString query = QStringLiteral("cat").left(int(state.range(0)));
    const QString language = state.range(1) == 0 ? QStringLiteral("en") : QStringLiteral("zh");
    qsizetype found = 0;
    for (auto _ : state) {
        found = keywords.match(query, language).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_EmojiKeywordsMatch)
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->ArgNames({"letters", "zh"})
    ->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
