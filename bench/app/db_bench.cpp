/*
 * Compares two ways of inserting the same 10,000 rows: one execute call per row, and a single
 * batch call over a list of ids. Both start each iteration on a new database in its own temporary
 * folder, created while the clock is paused, since the uid primary key would reject the same ids a
 * second time.
 */
#include "app/core/db/sqlite.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <numeric>

namespace {
namespace TOVIK_UNITY_ID {

using tovik::db::OpenMode;
using tovik::db::SqliteConnection;
using tovik::db::SqlParams;

constexpr int kRows = 10'000;

SqliteConnection openWal(const QTemporaryDir& dir) {
    auto db =
        SqliteConnection::open(dir.filePath(QStringLiteral("bench.db")), OpenMode::ReadWriteCreate);
    // In WAL mode with synchronous at NORMAL, SQLite syncs at checkpoints and not at each commit,
    // so the per-row figure is not one disk sync per row.
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    db.exec(QStringLiteral("CREATE TABLE users (uid INTEGER PRIMARY KEY, nickname TEXT NOT NULL)"));
    return db;
}

// Every write its own implicit transaction: what a careless caller pays.
void BM_SingleRowCommits(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // Declared after the folder, so the connection closes before the folder is removed. Both
        // happen at the end of the body, with the clock running.
        auto db = openWal(dir);
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i) {
            db.execute(QStringLiteral("INSERT INTO users VALUES (?, ?)"),
                       {std::int64_t{i}, QStringLiteral("user %1").arg(i)});
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SingleRowCommits)->Unit(benchmark::kMillisecond);

void BM_OneBatch(benchmark::State& state) {
    std::vector<int> ids(kRows);
    std::iota(ids.begin(), ids.end(), 0);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = openWal(dir);
        state.ResumeTiming();
        tovik::db::batch(db, QStringLiteral("INSERT INTO users VALUES (?, ?)"), ids, [](int i) {
            return SqlParams{std::int64_t{i}, QStringLiteral("user %1").arg(i)};
        });
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OneBatch)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
