#include "native/vexo/link_detector.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

// A long chat message of about 10 KiB in UTF-8: English and Chinese prose with a link, an
// address, a phone number and emoji every few lines.
QString longMessage() {
    const QString paragraph = QString::fromUtf8(
        "Meeting notes 会议记录：please review https://example.com/docs/q3-plan?rev=2 before "
        "Friday，有问题请发邮件到 team.lead@example.org 或致电 +86 138 0013 8000 😀. "
        "The draft lives on www.example.cn/草稿 and the old one at example.com/archive. "
        "我们下周再讨论预算、时间表和人员安排，谢谢大家的配合！👍 ");
    QString text;
    while (text.toUtf8().size() < 10 * 1024) {
        text += paragraph;
    }
    return text;
}

void BM_MatchUrl10KiB(benchmark::State& state) {
    const QString text = longMessage();
    std::int64_t links = 0;
    for (auto _ : state) {
        std::int32_t size = 0;
        std::uint8_t* table = vexo_match_url(reinterpret_cast<const std::uint16_t*>(text.utf16()),
                                             static_cast<std::int32_t>(text.size()), &size);
        benchmark::DoNotOptimize(table);
        links = table ? (table[0] | table[1] << 8) : 0;
        vexo_free(table);
    }
    state.counters["links"] = static_cast<double>(links);
    state.counters["utf8Bytes"] = static_cast<double>(text.toUtf8().size());
}
BENCHMARK(BM_MatchUrl10KiB)->Unit(benchmark::kMicrosecond);

// A message another user can send: a link followed by 100,000 closing brackets, each of which
// the trim at the link's end must weigh. The goal is well under 5 ms.
void BM_MatchUrlTrailingBrackets(benchmark::State& state) {
    const QString text = QStringLiteral("see https://example.com/a_(b)") + QString(100000, u')');
    std::int64_t end = 0;
    for (auto _ : state) {
        const std::vector<orvane::FoundLink> links = orvane::findLinks(text);
        benchmark::DoNotOptimize(links.data());
        end = links.empty() ? -1 : links.front().end;
    }
    state.counters["linkEnd"] = static_cast<double>(end);
    state.counters["utf16Units"] = static_cast<double>(text.size());
}
BENCHMARK(BM_MatchUrlTrailingBrackets)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
