// Red envelopes at 1200 x 900: one frame of the sending flight (at 700, 1800 and 2500 ms) and
// one frame of the draw sheet's opening, each a full repaint of the window; a chat of 200
// envelope bubbles scrolled a wheel step per frame, with the expiry timers its rows hold; and
// how often a bubble at rest repaints per frame.

#include "app/core/design/design_colors.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/models/chat/fake_chat_dialog.h"
#include "tests/app/pages/envelopes/fake_envelope_session.h"
#include "tests/support/fake_time.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;
using namespace std::chrono_literals;

const QSize kWindow(1200, 900);
const QString kBubbleKey = QStringLiteral("bench-envelope");

void runFor(test::FakeTime& time, std::chrono::milliseconds duration) {
    const auto end = time.monotonic() + std::chrono::microseconds(duration);
    while (time.monotonic() < end) {
        time.frame(std::min<std::chrono::microseconds>(16'000us, end - time.monotonic()));
        QCoreApplication::processEvents();
    }
}

// A window that only paints the chat's background.
class Backdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), designColors().palette().scaffold);
    }
};

void BM_EnvelopeFlightFrame(benchmark::State& state) {
    const int at = static_cast<int>(state.range(0));
    test::FakeTime time;
    auto session = std::make_shared<test::FakeEnvelopeSession>();
    session->nowMs = time.now().toMSecsSinceEpoch();
    session->cachedCount = 4;
    session->freshCount = 4;
    Backdrop window;
    window.resize(kWindow);
    // The new bubble, low on the right of the chat.
    const auto placed = envelopeFlights().place(kBubbleKey, [&window]() -> std::optional<QRectF> {
        return QRectF(QPointF(window.mapToGlobal(QPoint(0, 0))) + QPointF(960, 600),
                      QSizeF(178, 200));
    });
    auto screen = std::make_shared<EnvelopeFormScreen>(
        session, QStringLiteral("g1"), 9,
        [](std::int64_t) -> QCoro::Task<QString> { co_return kBubbleKey; });
    screen->onPush();
    QWidget* layer = screen->buildPresenter(&window);
    layer->setGeometry(window.rect());
    window.show();
    screen->model().setTitle(QStringLiteral("Q1/Q2: Top"));
    screen->model().setNumber(QStringLiteral("2"));
    screen->model().setTotal(QStringLiteral("12.50"));
    screen->model().send();
    QCoreApplication::processEvents();
    runFor(time, std::chrono::milliseconds(std::min(at, 1800)));
    if (at > 1800) {
        proto::Lottery made = test::fakeRedPacket(1, 2, QStringLiteral("Q1/Q2: Top"));
        session->created->complete(made);
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents();
        }
        runFor(time, std::chrono::milliseconds(at - 1800));
    }
    if (screen->flightTime() != static_cast<double>(at)) {
        state.SkipWithError("the flight is not at the asked time");
        return;
    }
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    screen->onDetach();
    placed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_EnvelopeFlightFrame)->Arg(700)->Arg(1800)->Arg(2500)->Unit(benchmark::kMillisecond);

void BM_EnvelopeSheetOpeningFrame(benchmark::State& state) {
    test::FakeTime time;
    auto session = std::make_shared<test::FakeEnvelopeSession>();
    session->nowMs = time.now().toMSecsSinceEpoch();
    proto::Lottery lottery = test::fakeRedPacket(2, 3, QStringLiteral("Happy tea day!"), true);
    lottery.setFinishedAt(session->nowMs + 3'600'000);
    Backdrop window;
    window.resize(kWindow);
    auto screen = std::make_shared<EnvelopeSheetScreen>(
        session, kBubbleKey, *Envelope::of(lottery, session->now(), 1), QStringLiteral("Bob Li"), 2,
        [](proto::Lottery) {});
    screen->onPush();
    QWidget* layer = screen->buildPresenter(&window);
    layer->setGeometry(window.rect());
    window.show();
    runFor(time, 300ms);
    screen->model().draw();
    session->drawing->complete(test::withFakeShare(lottery, 1, 1250, true));
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::processEvents();
    }
    // In the middle of the opening: the letter rising, the amount counting up.
    runFor(time, 600ms);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    screen->onDetach();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_EnvelopeSheetOpeningFrame)->Unit(benchmark::kMillisecond);

// A chat of 200 envelope messages, every third the user's own, each envelope unclaimed with the
// 48 hours a new envelope runs (so each shown row holds an expiry timer), open at 1200 x 900.
// Each frame moves the chat's clock 16 ms: a loop of a few hundred thousand frames passes an
// hour, and envelopes that ended within it would turn expired mid-run (a real face change, with
// its settle animation), which is not a bubble at rest.
class EnvelopeChat {
public:
    static constexpr int kEnvelopes = 200;
    static constexpr std::int64_t kEnvelopeLifeMs = 48LL * 3'600'000;

    // Every third envelope is the user's own.
    static std::int32_t ownerOf(std::int64_t messageId) {
        return messageId % 3 == 0 ? static_cast<std::int32_t>(test::FakeChatDialog::kMe) : 9;
    }

    EnvelopeChat() {
        const std::int64_t now = time.now().toMSecsSinceEpoch();
        for (int i = 1; i <= kEnvelopes; ++i) {
            proto::Message message = test::chatText(i, ownerOf(i), QString());
            message.setType(proto::MessageType::lottery);
            message.setTimestamp(now - (kEnvelopes - i) * 60'000);
            dialog.add(message);
        }
        dialog.stored = dialog.held;
        context.envelopes.follow = [now](const QString& dialogId, std::int64_t messageId,
                                         std::function<void(ChatEnvelopeHooks::Lottery)> changed) {
            proto::Lottery lottery = test::fakeRedPacket(
                ownerOf(messageId), 5, QStringLiteral("Envelope %1").arg(messageId));
            lottery.setDialogId(dialogId);
            lottery.setMessageId(messageId);
            lottery.setFinishedAt(now + kEnvelopeLifeMs);
            changed(std::make_shared<const proto::Lottery>(std::move(lottery)));
            return vexo::Unsubscribe([] {});
        };
        context.envelopes.hidden = [](const QString& key) { return envelopeFlights().takes(key); };
        context.envelopes.hiding = &envelopeFlights();
        context.envelopes.place = [](const QString& key, EnvelopeFlights::Where where) {
            return envelopeFlights().place(key, std::move(where));
        };
        model = std::make_unique<ChatViewModel>(dialog);
        model->start();
        window.resize(kWindow);
        view = new ChatView(
            *model, dialog, context, [] {}, &window);
        view->setGeometry(window.rect());
        window.show();
        settle(1s);
    }

    ~EnvelopeChat() {
        delete view;
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void settle(std::chrono::milliseconds duration) {
        QCoreApplication::sendPostedEvents();
        runFor(time, duration);
        QCoreApplication::sendPostedEvents();
    }

    // The envelope rows the stream shows now.
    std::vector<ChatEnvelopeRow*> shownRows() const {
        std::vector<ChatEnvelopeRow*> rows;
        for (auto* row : view->findChildren<ChatEnvelopeRow*>()) {
            if (row->isVisible() && row->geometry().intersects(view->stream()->rect())) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    test::FakeTime time;
    test::FakeChatDialog dialog;
    ChatContext context;
    std::unique_ptr<ChatViewModel> model;
    QWidget window;
    ChatView* view = nullptr;
};

// One frame of the chat while the user wheels up through the envelopes: the scroll, the
// layout of the rows it brings in and the paint of the whole window.
void BM_EnvelopeBubblesScrollFrame(benchmark::State& state) {
    EnvelopeChat chat;
    StreamView* stream = chat.view->stream();
    if (!stream || chat.shownRows().empty()) {
        state.SkipWithError("no envelope rows show");
        return;
    }
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    const QPointF middle = QRectF(stream->rect()).center();
    int step = 0;
    std::size_t timers = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        // Up through the chat and back down again, a notch at a time.
        const int notch = (step++ / 60) % 2 == 0 ? 120 : -120;
        QWheelEvent wheel(middle, stream->mapToGlobal(middle), QPoint(), QPoint(0, notch),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(stream, &wheel);
        chat.time.frame(16'000us);
        QCoreApplication::sendPostedEvents();
        chat.window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        for (ChatEnvelopeRow* row : chat.shownRows()) {
            ++shown;
            timers += row->expiryArmed() ? 1 : 0;
        }
        state.ResumeTiming();
    }
    // At most one timer per shown bubble that can still expire (here every one can).
    state.counters["timers_per_shown_bubble"] =
        shown ? static_cast<double>(timers) / static_cast<double>(shown) : 0;
}
BENCHMARK(BM_EnvelopeBubblesScrollFrame)->Unit(benchmark::kMillisecond);

// Counts the paints of the widgets it watches.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Frames of a chat whose envelope bubbles are at rest: how many times a shown bubble repaints
// per frame (nothing moves, so none should).
void BM_EnvelopeBubbleRepaintsAtRest(benchmark::State& state) {
    EnvelopeChat chat;
    const std::vector<ChatEnvelopeRow*> rows = chat.shownRows();
    if (rows.empty()) {
        state.SkipWithError("no envelope rows show");
        return;
    }
    PaintCounter counter;
    for (ChatEnvelopeRow* row : rows) {
        row->installEventFilter(&counter);
    }
    long long frames = 0;
    for (auto _ : state) {
        chat.time.frame(16'000us);
        QCoreApplication::processEvents();
        ++frames;
    }
    state.counters["repaints_per_frame"] =
        static_cast<double>(counter.paints) / static_cast<double>(std::max(1LL, frames));
    state.counters["shown_bubbles"] = static_cast<double>(rows.size());
    for (ChatEnvelopeRow* row : rows) {
        row->removeEventFilter(&counter);
    }
}
BENCHMARK(BM_EnvelopeBubbleRepaintsAtRest)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
