// Request/response round trips over loopback TCP against a minimal gateway that answers every
// request at once with an empty status-0 response. The gateway runs on a thread of its own, so
// the figures are the client's cost plus one loopback hop each way.

#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/tcp_socket_link.h"
#include "shared/net/receive_buffer.h"
#include "tests/support/run_task.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Drives a real client Connection against a small TCP server in the same process and reports the
// rate of answered requests. Stack starts the gateway thread, learns its port, opens the
// connection and puts a ConcurrentTransport in front of it. One coroutine sends straight through
// the connection and awaits each answer, while the other starts all its sends through the
// transport before awaiting any. Setup and teardown lie outside the timed loops, and their order
// matters because objects live on two threads.
constexpr int kRoundTrips = 10'000;
constexpr std::uint16_t kCommand = 91;

// Lives on the gateway thread.
class MinimalGateway : public QObject {
public:
    // Must run on the gateway thread, since the server is created as a child of this object and
    // its sockets belong to the thread that creates them. Port 0 lets the system pick a free port,
    // which is returned.
    quint16 listen() {
        _server = new QTcpServer(this);
        _server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* client = _server->nextPendingConnection()) {
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // Each client has its own buffer, kept alive by the handler that captures it,
                // because bytes left over from one read must be joined with the next.
                auto buffer = std::make_shared<proto::ReceiveBuffer>();
                QObject::connect(client, &QTcpSocket::readyRead, client, [client, buffer] {
                    buffer->append(client->readAll());
                    QByteArray answers;
                    // One read may hold several requests, so all complete frames are answered in a
                    // single write. Each answer repeats the request's sequence number.
                    while (auto frame = buffer->next()) {
                        answers +=
                            proto::encodeFrame({proto::FrameType::response, 0, frame->seq, {}});
                    }
                    client->write(answers);
                });
            }
        });
        return _server->serverPort();
    }

private:
    QTcpServer* _server = nullptr;
};

class NoNotifications final : public NotificationSink {
public:
    void dispatch(std::uint16_t, const proto::Bytes&) override {}
};

// A gateway thread and a connected client.
struct Stack {
    Stack() {
        // The thread must be running and own the gateway before the blocking call below, which
        // waits for that thread's event loop to run listen. When it returns, port is set and can
        // be captured by value.
        thread.start();
        gateway->moveToThread(&thread);
        quint16 port = 0;
        QMetaObject::invokeMethod(
            gateway.get(), [&] { port = gateway->listen(); }, Qt::BlockingQueuedConnection);
        connection = std::make_unique<Connection>(
            [port] { return TcpSocketLink::connect(QStringLiteral("127.0.0.1"), port); },
            notifications);
        tovik::test::runTask(connection->open());
        gate = std::make_unique<ConcurrentTransport>(*connection);
        gate->markAuthReady();
    }

    ~Stack() {
        // The gate refers to the connection, so it goes first; the connection is then closed
        // before it is destroyed.
        gate.reset();
        tovik::test::runTask(connection->close());
        connection.reset();
        // The gateway is deleted on its own thread while the event loop still runs, and release
        // keeps the unique_ptr from deleting it again. Only then may the thread quit, and wait is
        // needed because destroying a running QThread is fatal.
        QMetaObject::invokeMethod(
            gateway.get(), [this] { delete gateway.release(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    QThread thread;
    std::unique_ptr<MinimalGateway> gateway = std::make_unique<MinimalGateway>();
    // Declared before the connection that is given it, so it is destroyed later.
    NoNotifications notifications;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<ConcurrentTransport> gate;
};

// The payload is taken by value so that the coroutine frame holds it across suspensions. The
// connection is only referenced and must outlive the task.
QCoro::Task<void> oneAfterAnother(Connection& connection, QByteArray payload) {
    for (int i = 0; i < kRoundTrips; ++i) {
        auto answer = connection.send(kCommand, payload);
        co_await std::move(answer);
    }
}

QCoro::Task<void> throughTheGate(ConcurrentTransport& gate, QByteArray payload) {
    std::vector<QCoro::Task<proto::Bytes>> answers;
    answers.reserve(kRoundTrips);
    for (int i = 0; i < kRoundTrips; ++i) {
        answers.push_back(gate.send(kCommand, payload));
    }
    // Awaiting in sending order does not hold back later requests, since they were all started
    // above; an answer that came early is simply collected when its turn comes.
    for (auto& answer : answers) {
        co_await std::move(answer);
    }
}

// Uses the final iteration count, so call it after the loop. If one iteration takes a second, the
// counters read 10,000 requests per second and 100 µs per request.
void report(benchmark::State& state) {
    const auto requests = static_cast<double>(state.iterations()) * kRoundTrips;
    state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
    state.counters["s/request"] =
        benchmark::Counter(requests, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each request waits for the previous response: latency-bound.
void BM_RoundTripsOneAfterAnother(benchmark::State& state) {
    Stack stack;
    const QByteArray payload(static_cast<qsizetype>(state.range(0)), 'x');
    for (auto _ : state) {
        // The five-minute limit covers one whole iteration of 10,000 round trips, not a single
        // request.
        tovik::test::runTask(oneAfterAnother(*stack.connection, payload), std::chrono::minutes(5));
    }
    report(state);
}
// The argument is the payload size in bytes. Wall time is used because this thread's CPU time
// would leave out the waiting and the work on the gateway thread.
BENCHMARK(BM_RoundTripsOneAfterAnother)
    ->Arg(32)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// All requests queued at once behind the gate, at most 20 in flight.
void BM_RoundTripsThroughTheGate(benchmark::State& state) {
    Stack stack;
    const QByteArray payload(static_cast<qsizetype>(state.range(0)), 'x');
    for (auto _ : state) {
        tovik::test::runTask(throughTheGate(*stack.gate, payload), std::chrono::minutes(5));
    }
    report(state);
}
BENCHMARK(BM_RoundTripsThroughTheGate)
    ->Arg(32)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace TOVIK_UNITY_ID
} // namespace
