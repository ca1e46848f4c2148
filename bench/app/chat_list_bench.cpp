// The home screen's chat list: building it (model, chips and the rows in view, painted) over
// 1,000 dialogs in 20 folders, and the chat-list message search over 100,000 stored messages
// (the job that runs off the UI thread).

#include "app/core/db/local_db.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/account_home_session.h"
#include "app/pages/home/chat_list_panel.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/pages/home/fake_home_session.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Rows P-0 to P-999 go in newest first, each a minute older than the one before. The last argument
// is nonzero only where the row number divides by 7: P-7 gets 7, P-126 gets 126 % 120 = 6, and
// P-840 wraps to 0.
void seedChatListBench(test::FakeHomeSession& session) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 1000; ++i) {
        session.add(test::directRow(QStringLiteral("P-%1").arg(i),
                                    QStringLiteral("Friend %1").arg(i), 1000 + i,
                                    QStringLiteral("the last thing said in chat %1").arg(i),
                                    now - i * 60'000LL, i % 7 == 0 ? i % 120 : 0));
    }
    // Steps of 20 put every dialog in exactly one folder, 50 to a folder: folder-3 holds P-3, P-23
    // and so on up to P-983. The pinned dialog is the folder's first, so it is in the include list
    // too.
    for (int f = 0; f < 20; ++f) {
        ChatFolder folder;
        folder.key = QStringLiteral("folder-%1").arg(f);
        folder.name = QStringLiteral("Folder %1").arg(f);
        for (int i = f; i < 1000; i += 20) {
            folder.include.dialogIds << QStringLiteral("P-%1").arg(i);
        }
        folder.pinned << QStringLiteral("P-%1").arg(f);
        session.folderList.push_back(std::move(folder));
    }
}

void BM_ChatListBuild(benchmark::State& state) {
    test::FakeHomeSession session;
    seedChatListBench(session);
    QWidget window;
    window.resize(340, 700);
    for (auto _ : state) {
        auto* panel = new ChatListPanel(
            session, {}, [](std::function<void()>) {}, &window);
        panel->setGeometry(window.rect());
        QCoreApplication::sendPostedEvents(); // the list lays out its rows
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        panel->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        // The delete runs on the clock, so the figure covers teardown as well as build and paint.
        // It also keeps old panels from gathering under the window, which outlives the loop along
        // with the session.
        delete panel;
    }
}
BENCHMARK(BM_ChatListBuild)->Unit(benchmark::kMillisecond);

proto::Message benchStoredText(std::int32_t id, const QString& text, const QString& dialogId) {
    proto::Text body;
    body.setText(text);
    proto::Content content;
    content.setContent(proto::ContentContentText{body});
    proto::Message record;
    record.setDialogId(dialogId);
    record.setMessageId(id);
    record.setSenderUid(2);
    record.setTimestamp(id);
    record.setContent(content.toBytes());
    return record;
}

void BM_ChatListMessageSearch(benchmark::State& state) {
    QTemporaryDir root;
    {
        auto db = test::runTask(db::LocalDb::openAt(root.path(), 7));
        std::vector<proto::Message> batch;
        for (std::int32_t id = 1; id <= 100'000; ++id) {
            // Ids that divide by 250 leave 0 or 250 as id % 500, so the 400 teapot messages
            // (100,000 / 250) all lie in P-0 and P-250, 200 in each.
            batch.push_back(benchStoredText(
                id,
                id % 250 == 0 ? QStringLiteral("where is the teapot %1").arg(id)
                              : QStringLiteral("ordinary chatter number %1 about nothing").arg(id),
                QStringLiteral("P-%1").arg(id % 500)));
            // Only full batches are written. 100,000 / 5,000 is exactly 20, so nothing is left
            // over; a total that is no multiple of 5,000 would lose its tail.
            if (batch.size() == 5000) {
                db->upsertMessages(batch);
                batch.clear();
            }
        }
    }
    // The handle that filled the database is out of scope by now. The search gets just the folder
    // and the number, which must be the ones given to openAt for it to find these rows.
    const MessageSearchFn search = storedMessageSearch(root.path(), 7);
    for (auto _ : state) {
        const auto hits = search(QStringLiteral("teapot"));
        benchmark::DoNotOptimize(hits.data());
        if (hits.size() != 400) {
            state.SkipWithError("unexpected hit count");
        }
    }
}
BENCHMARK(BM_ChatListMessageSearch)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
