#include "vexo/src/core/emitter.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <deque>

namespace {
namespace TOVIK_UNITY_ID {

// One notification reaching N listeners: what every state change of a busy emitter costs.
void BM_NotifyListeners(benchmark::State& state) {
    vexo::PublicEmitter emitter;
    std::int64_t calls = 0;
    for (int i = 0; i < state.range(0); ++i) {
        emitter.addListener([&calls] { ++calls; });
    }
    for (auto _ : state) {
        emitter.notifyListeners();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NotifyListeners)->Arg(1)->Arg(100)->Arg(1000);

// N listeners, and during each notification the first one removes a tenth of the others
// (oldest first, so most are removed before their turn) and adds as many new ones: the
// removal bookkeeping and the compaction after the notification.
void BM_NotifyWhileListenersChange(benchmark::State& state) {
    vexo::PublicEmitter emitter;
    std::int64_t calls = 0;
    std::deque<vexo::ListenerId> others;
    auto listener = [&calls] { ++calls; };
    const auto churn = state.range(0) / 10;
    emitter.addListener([&] {
        for (std::int64_t i = 0; i < churn; ++i) {
            emitter.removeListener(others.front());
            others.pop_front();
            others.push_back(emitter.addListener(listener));
        }
    });
    for (int i = 0; i < state.range(0); ++i) {
        others.push_back(emitter.addListener(listener));
    }
    for (auto _ : state) {
        emitter.notifyListeners();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NotifyWhileListenersChange)->Arg(100)->Arg(1000);

// Subscribing and unsubscribing N listeners outside a notification (a screen opening and
// closing).
void BM_SubscribeAndUnsubscribe(benchmark::State& state) {
    vexo::PublicEmitter emitter;
    std::vector<vexo::Unsubscribe> subscriptions;
    subscriptions.reserve(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            subscriptions.push_back(vexo::subscribe(emitter, [] {}));
        }
        for (auto& unsubscribe : subscriptions) {
            unsubscribe();
        }
        subscriptions.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SubscribeAndUnsubscribe)->Arg(10)->Arg(1000);

} // namespace TOVIK_UNITY_ID
} // namespace
