// The chat screen: opening a chat with 50 stored messages up to its first painted frame, and
// the live diff over 5,000 held messages when nothing changed, when one own message's mark
// moved and when one message arrived.

#include "app/core/design/design_colors.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_page.h"
#include "bench/vexo/manual_frames.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <memory>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;
using tovik::test::FakeChatDialog;

// A dialog of `count` held (and stored) messages, every third one the user's own.
void fillChatBench(FakeChatDialog& dialog, int count) {
    dialog.held.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= count; ++i) {
        const bool own = i % 3 == 0;
        dialog.add(test::chatText(i, own ? FakeChatDialog::kMe : 9,
                                  QStringLiteral("Message %1 of the bench, a line of chat").arg(i),
                                  own ? QStringLiteral("cm%1").arg(i) : QString()));
    }
    dialog.record.setMaxDeliveredMessageId(count - 10);
    dialog.record.setMaxCheckedMessageId(count - 20);
    dialog.stored = dialog.held;
}

class ChatBenchTime {
public:
    ChatBenchTime() : _sources(_clock, _timers, _frames) {}

    vexo::SystemClock _clock;
    vexo::QtTimers _timers;
    bench::ManualFrames _frames;
    vexo::ScopedTimeSources _sources;
};

// From the open request (a screen's model and view made for a dialog whose 50 messages are
// stored) to the first frame painted.
void BM_ChatOpenToFirstFrame(benchmark::State& state) {
    ChatBenchTime time;
    designColors().setPalette(Palette::light());
    FakeChatDialog dialog;
    fillChatBench(dialog, 50);
    ChatContext context;
    QImage frame(QSize(420, 820), QImage::Format_ARGB32_Premultiplied);
    QWidget window;
    window.resize(420, 820);
    window.show();
    for (auto _ : state) {
        auto model = std::make_unique<ChatViewModel>(dialog);
        model->start();
        auto* view = new ChatView(
            *model, dialog, context, [] {}, &window);
        view->setGeometry(window.rect());
        view->show();
        QCoreApplication::sendPostedEvents();
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        delete view;
        model.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatOpenToFirstFrame)->Unit(benchmark::kMillisecond);

enum class ChatBenchChange { none, status, addition };

void BM_ChatSyncMessages(benchmark::State& state) {
    ChatBenchTime time;
    const auto change = static_cast<ChatBenchChange>(state.range(0));
    FakeChatDialog dialog;
    fillChatBench(dialog, 5000);
    ChatViewModel model(dialog);
    model.start();
    QCoreApplication::sendPostedEvents();
    std::int32_t next = 5001;
    std::int32_t checked = dialog.record.maxCheckedMessageId();
    for (auto _ : state) {
        state.PauseTiming();
        if (change == ChatBenchChange::status) {
            dialog.record.setMaxCheckedMessageId(++checked); // one more own message seen
        } else if (change == ChatBenchChange::addition) {
            dialog.add(test::chatText(next, 9, QStringLiteral("one more")));
            ++next;
        }
        state.ResumeTiming();
        model.syncMessages();
    }
    state.counters["sections"] = static_cast<double>(model.controller().sections().size());
}
BENCHMARK(BM_ChatSyncMessages)
    ->ArgName("change")
    ->Arg(static_cast<int>(ChatBenchChange::none))
    ->Arg(static_cast<int>(ChatBenchChange::status))
    ->Arg(static_cast<int>(ChatBenchChange::addition))
    ->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
