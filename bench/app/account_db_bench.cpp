// The account database under a generated account: 500 dialogs holding 100,000 (or 1,000,000)
// messages of a few words each, one in ten a photo with a caption.

#include "app/core/db/local_db.h"
#include "shared/proto/messages/message_content.h"

#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <random>

namespace {
namespace TOVIK_UNITY_ID {

using tovik::db::LocalDb;

constexpr int kDialogs = 500;
constexpr int kVocabulary = 5000;
constexpr std::int64_t kEpochMillis = 1'700'000'000'000;

QString dialogIdOf(int index) {
    return QStringLiteral("P-%1").arg(index + 1);
}

QString word(int index) {
    // Mostly Latin words, some Chinese and some with accents, as real chats mix them.
    if (index % 50 == 0) {
        return QStringLiteral("你好%1").arg(index);
    }
    if (index % 17 == 0) {
        return QStringLiteral("Grüße%1").arg(index, 0, 36);
    }
    return QStringLiteral("w%1").arg(index, 0, 36);
}

QByteArray contentFor(std::mt19937& random) {
    std::uniform_int_distribution<int> words(3, 20);
    std::uniform_int_distribution<int> kinds(0, 9);
    std::uniform_int_distribution<int> vocabulary(0, kVocabulary - 1);
    QStringList text;
    for (int i = words(random); i > 0; --i) {
        text << word(vocabulary(random));
    }
    proto::Text body;
    body.setText(text.join(u' '));
    proto::Content content;
    if (kinds(random) == 0) {
        proto::Image image;
        image.setCaption(body);
        content.setContent(proto::ContentContentImage{image});
    } else {
        content.setContent(proto::ContentContentText{body});
    }
    return content.toBytes();
}

proto::Message messageAt(const QString& dialogId, std::int32_t id, std::int64_t timestamp,
                         QByteArray content) {
    proto::Message message;
    message.setDialogId(dialogId);
    message.setMessageId(id);
    message.setType(proto::MessageType::normal);
    message.setSenderUid(id % 2 ? 1 : 2);
    message.setTimestamp(timestamp);
    message.setContent(std::move(content));
    message.setClientMessageId(QStringLiteral("c-%1").arg(timestamp));
    return message;
}

struct GeneratedAccount {
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
    int messagesPerDialog = 0;
};

// Built once per size and kept for the process: generating a million messages takes a while.
GeneratedAccount& account(int messages) {
    static std::map<int, std::unique_ptr<GeneratedAccount>> accounts;
    auto& slot = accounts[messages];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<GeneratedAccount>();
    slot->db = QCoro::waitFor(LocalDb::openAt(slot->dir.path(), 1));
    slot->messagesPerDialog = messages / kDialogs;
    std::mt19937 random(42);
    std::vector<proto::Message> chunk;
    for (int i = 0; i < messages; ++i) {
        // Dialogs take turns, so that each dialog's ids run 1, 2, 3 … in time order.
        const int dialog = i % kDialogs;
        const auto id = static_cast<std::int32_t>(i / kDialogs + 1);
        chunk.push_back(
            messageAt(dialogIdOf(dialog), id, kEpochMillis + i * 1000LL, contentFor(random)));
        if (chunk.size() == 10'000) {
            slot->db->upsertMessages(chunk);
            chunk.clear();
        }
    }
    slot->db->upsertMessages(chunk);
    return *slot;
}

// The start-up read of one dialog: the 50 unread messages above the read mark.
void BM_AccountTailPage(benchmark::State& state) {
    auto& generated = account(static_cast<int>(state.range(0)));
    const std::int64_t floor = generated.messagesPerDialog - 50;
    int dialog = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto tail = generated.db->getTail(dialogIdOf(dialog), floor,
                                                [](const proto::Message&) { return true; });
        rows = tail.size();
        benchmark::DoNotOptimize(tail.data());
        dialog = (dialog + 1) % kDialogs;
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AccountTailPage)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One page of 1,000 messages from the service, as a gap sync stores it.
void BM_AccountInsertPage(benchmark::State& state) {
    auto& generated = account(static_cast<int>(state.range(0)));
    std::mt19937 random(7);
    int page = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<proto::Message> messages;
        const QString dialogId = QStringLiteral("page-%1").arg(page++);
        for (std::int32_t id = 1; id <= 1000; ++id) {
            messages.push_back(messageAt(dialogId, id, kEpochMillis + id, contentFor(random)));
        }
        state.ResumeTiming();
        generated.db->upsertMessages(messages);
        // The other benchmarks share the account: leave it as it was.
        state.PauseTiming();
        generated.db->deleteDialog(dialogId);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AccountInsertPage)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The chat list's search across all dialogs. Range 1 picks the term: a word in about one message
// in five hundred, or a word in none. Every row is read either way: the search has no index.
void BM_AccountGlobalSearch(benchmark::State& state) {
    auto& generated = account(static_cast<int>(state.range(0)));
    const QString term = state.range(1) == 0 ? word(1234) : QStringLiteral("nowhere");
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto found = generated.db->searchMessages(term);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_AccountGlobalSearch)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

// The chat screen's search inside one dialog, first page.
void BM_AccountDialogSearch(benchmark::State& state) {
    auto& generated = account(static_cast<int>(state.range(0)));
    const QString term = QStringLiteral("W1");
    int dialog = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto page = generated.db->searchTextMessages(term, std::nullopt, dialogIdOf(dialog));
        hits = page.hits.size();
        benchmark::DoNotOptimize(page.hits.data());
        dialog = (dialog + 1) % kDialogs;
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_AccountDialogSearch)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
