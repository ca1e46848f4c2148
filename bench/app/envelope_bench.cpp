// Red envelopes at 1200 x 900: one frame of the sending flight (at 700, 1800 and 2500 ms) and
// one frame of the draw sheet's opening, each a full repaint of the window.

#include "app/core/design/design_colors.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "tests/app/pages/envelopes/fake_envelope_session.h"
#include "tests/support/fake_time.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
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

} // namespace TOVIK_UNITY_ID
} // namespace
