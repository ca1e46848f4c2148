// The chat screen's search over one dialog of 100,000 messages: the first page as the search
// view reads it, on a worker thread through a read-only connection of its own; with the
// messages' dialog time index, and with it dropped, as databases before it were.

#include "app/core/db/account_db_file.h"
#include "app/core/db/local_db.h"
#include "app/core/db/sqlite.h"
#include "app/models/chat_actions/in_chat_search_model.h"
#include "shared/proto/messages/message_content.h"

#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <thread>

namespace {
namespace TOVIK_UNITY_ID {

using tovik::db::LocalDb;

constexpr std::int64_t kBigDialogEpoch = 1'700'000'000'000;
const QString kBigDialogId = QStringLiteral("G-1");

// Words of a few letters: "k12" hits about one message in twenty, "zz9zz" none.
QByteArray bigDialogContent(std::mt19937& random) {
    std::uniform_int_distribution<int> words(3, 20);
    std::uniform_int_distribution<int> vocabulary(0, 2000);
    QStringList text;
    for (int i = words(random); i > 0; --i) {
        text << QStringLiteral("k%1").arg(vocabulary(random));
    }
    proto::Text body;
    body.setText(text.join(u' '));
    proto::Content content;
    content.setContent(proto::ContentContentText{body});
    return content.toBytes();
}

struct BigDialog {
    QTemporaryDir dir;
};

BigDialog& bigDialog();

// The same dialog in a database without the dialog time index.
BigDialog& bigDialogWithoutIndex() {
    static std::unique_ptr<BigDialog> made;
    if (made) {
        return *made;
    }
    made = std::make_unique<BigDialog>();
    const tovik::db::AccountDbFile from{bigDialog().dir.path(), 1};
    const tovik::db::AccountDbFile to{made->dir.path(), 1};
    QFile::copy(from.path(), to.path());
    auto db = tovik::db::SqliteConnection::open(to.path(), tovik::db::OpenMode::ReadWriteCreate);
    db.exec(QStringLiteral("DROP INDEX messages_by_dialog_time"));
    db.close();
    return *made;
}

// Built once and kept for the process.
BigDialog& bigDialog() {
    static std::unique_ptr<BigDialog> made;
    if (made) {
        return *made;
    }
    made = std::make_unique<BigDialog>();
    auto db = QCoro::waitFor(LocalDb::openAt(made->dir.path(), 1));
    std::mt19937 random(11);
    std::vector<proto::Message> chunk;
    for (std::int32_t id = 1; id <= 100'000; ++id) {
        proto::Message message;
        message.setDialogId(kBigDialogId);
        message.setMessageId(id);
        message.setType(proto::MessageType::normal);
        message.setSenderUid(id % 2 ? 1 : 2);
        message.setTimestamp(kBigDialogEpoch + id * 1000LL);
        message.setContent(bigDialogContent(random));
        chunk.push_back(std::move(message));
        if (chunk.size() == 10'000) {
            db->upsertMessages(chunk);
            chunk.clear();
        }
    }
    db->close();
    return *made;
}

// Range 0 picks the term: a common word (the page fills from the newest messages) or a word
// in no message (every message of the dialog is read). Range 1: 1 with the dialog time index,
// 0 without it.
void BM_InChatSearchFirstPage(benchmark::State& state) {
    BigDialog& dialog = state.range(1) == 1 ? bigDialog() : bigDialogWithoutIndex();
    const tovik::InChatSearchFn search =
        tovik::storedInChatSearch(dialog.dir.path(), 1, kBigDialogId);
    const QString term = state.range(0) == 0 ? QStringLiteral("k12") : QStringLiteral("zz9zz");
    std::size_t hits = 0;
    for (auto _ : state) {
        tovik::InChatSearchPage page;
        std::thread([&page, &search, &term] { page = search(term, std::nullopt); }).join();
        hits = page.hits.size();
        benchmark::DoNotOptimize(page.hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_InChatSearchFirstPage)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// The parts of a page read: opening the read-only connection alone (range 0), and the query of a
// common word on a connection kept open (range 1).
void BM_InChatSearchPageParts(benchmark::State& state) {
    const QString root = bigDialog().dir.path();
    std::unique_ptr<LocalDb> kept;
    if (state.range(0) == 1) {
        kept = QCoro::waitFor(LocalDb::openReadOnly(1, root));
    }
    for (auto _ : state) {
        if (kept) {
            auto page = kept->searchTextMessages(QStringLiteral("k12"), std::nullopt, kBigDialogId);
            benchmark::DoNotOptimize(page.hits.data());
        } else {
            auto db = QCoro::waitFor(LocalDb::openReadOnly(1, root));
            benchmark::DoNotOptimize(db.get());
        }
    }
}
BENCHMARK(BM_InChatSearchPageParts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
