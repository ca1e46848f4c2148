/*
 * Runs the TCP and TLS links, and a Connection on top of one, against real servers on the loopback
 * interface. Servers and links share the test's thread, so nothing moves until waitUntil, runTask
 * or settle turns the event loop, and the tests use this to fix the order of events. LinkEvents
 * records what a link reports, while LoopbackServer and EchoGateway play the far end. The fixtures
 * finish by flushing deferred deletions, since sockets are not destroyed at once.
 */
#include "app/net/connection.h"
#include "app/net/tcp_socket_link.h"
#include "app/net/tls_socket_link.h"
#include "shared/net/receive_buffer.h"
#include "tests/app/net/pipe_link.h"
#include "tests/app/net/test_pki.h"
#include "tests/shared/qt_printers.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/error_report.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Lets the sockets talk for a moment.
void settle() {
    // The condition never holds, so this turns the event loop for the whole 50 ms. It suits checks
    // that something does not happen, where there is no condition to wait for.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
}

const QString kLoopback = QStringLiteral("127.0.0.1");
// Goes into the server certificate and is what the client checks; the links dial kLoopback, so the
// name is never looked up.
const QString kGatewayName = QStringLiteral("gateway.test");

// What a link handed to its handlers, in order: "data:<bytes>", "error:<text>", "done".
struct LinkEvents {
    LinkHandlers handlers() {
        // The handlers capture this object, so it has to stay in place for as long as the link may
        // call them. Chunks are joined because a stream may split or merge writes, and the joined
        // bytes are recorded only at the end, which lets one comparison show that they came before
        // it.
        return {
            .data = [this](const QByteArray& chunk) { data += chunk; },
            .error =
                [this](std::exception_ptr error) {
                    events.push_back("data:" + data);
                    events.push_back("error:" + vexo::errorText(error));
                },
            .done =
                [this] {
                    events.push_back("data:" + data);
                    events.push_back(QStringLiteral("done"));
                },
        };
    }

    QByteArray data;
    std::vector<QString> events;
};

// A loopback server that keeps every client that connected and what they sent.
class LoopbackServer {
public:
    explicit LoopbackServer(QTcpServer& server) : _server(server) {
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] {
            // One signal may cover several waiting connections, so the queue is emptied each time.
            while (QTcpSocket* client = _server.nextPendingConnection()) {
                clients.push_back(client);
                QObject::connect(client, &QTcpSocket::readyRead,
                                 [this, client] { received += client->readAll(); });
            }
        });
        // Port 0 lets the system pick a free port, which port() then reports, so test runs side by
        // side don't collide.
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
    }

    quint16 port() const { return _server.serverPort(); }

    std::vector<QTcpSocket*> clients; // children of the server
    QByteArray received;

private:
    QTcpServer& _server;
};

class SocketLinkTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Sockets go with deleteLater; let them go before the leak check sees them.
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions alone when no event loop is running, so they are
        // sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

class TlsSocketLinkTest : public SocketLinkTest {
protected:
    TlsSocketLinkTest() {
        // The gateway member is already listening at this point, but no client is taken in before
        // the event loop turns, so the configuration still applies to every handshake.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(pki.server);
        config.setPrivateKey(pki.serverKey);
        // The server asks the client for no certificate; the tests check only the client's view of
        // the server.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(config);
        QObject::connect(&server, &QSslServer::startedEncryptionHandshake,
                         [this] { ++handshakesStarted; });
    }

    tovik::test::TestPki pki = tovik::test::makeTestPki(kGatewayName);
    QSslServer server;
    // Declared after server because its constructor uses that server and starts it listening.
    LoopbackServer gateway{server};
    int handshakesStarted = 0;
};

TEST_F(TlsSocketLinkTest, ConnectsWithTheGatewaysNameAndCarriesBytesBothWays) {
    ASSERT_TRUE(QSslSocket::supportsSsl());
    auto link =
        runTask(TlsSocketLink::connect(kLoopback, gateway.port(), kGatewayName, {pki.authority}));
    ASSERT_TRUE(link);
    ASSERT_TRUE(waitUntil([&] { return gateway.clients.size() == 1; }));
    auto* client = qobject_cast<QSslSocket*>(gateway.clients[0]);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->isEncrypted());

    LinkEvents events;
    link->listen(events.handlers());
    link->add("ping");
    ASSERT_TRUE(waitUntil([&] { return gateway.received == "ping"; }));

    client->write("pong");
    ASSERT_TRUE(waitUntil([&] { return events.data == "pong"; }));

    // The peer's last bytes come before its close.
    client->write(" and goodbye");
    // disconnectFromHost first writes out what is still buffered, so the goodbye is sent before
    // the connection closes.
    client->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !events.events.empty(); }));
    // "pong" and " and goodbye" are joined into one data entry, followed by a single end and no
    // error.
    EXPECT_EQ(events.events, (std::vector<QString>{"data:pong and goodbye", "done"}));

    EXPECT_THROW(link->add("too late"), LinkError);
    runTask(link->close());
}

TEST_F(TlsSocketLinkTest, CertificateForAnotherNameIsRefusedBeforeAnyProtocolByte) {
    try {
        runTask(TlsSocketLink::connect(kLoopback, gateway.port(), QStringLiteral("other.test"),
                                       {pki.authority}));
        FAIL() << "connected to a gateway whose certificate names another host";
    } catch (const LinkError& error) {
        // The text tells a name mismatch apart from other reasons for a LinkError, such as an
        // unknown authority or a refused connection.
        EXPECT_TRUE(error.message().contains("host name")) << error.message().toStdString();
    }
    // QSslServer offers a socket as pending only after its handshake is complete, so an empty list
    // shows that the handshake never completed on the gateway's side.
    EXPECT_TRUE(gateway.clients.empty());
    EXPECT_TRUE(gateway.received.isEmpty());
}

TEST_F(TlsSocketLinkTest, AuthorityOutsideTheTrustStoreIsRefused) {
    // Name and address are right here and only the authority is left out, so the missing trust is
    // what makes the link fail.
    EXPECT_THROW(runTask(TlsSocketLink::connect(kLoopback, gateway.port(), kGatewayName)),
                 LinkError);
    EXPECT_TRUE(gateway.clients.empty());
}

TEST_F(SocketLinkTest, TcpLinkToAClosedPortFails) {
    QTcpServer probe;
    // Listening briefly finds a port that was free a moment ago; once the probe closes, nothing
    // accepts connections there.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    EXPECT_THROW(runTask(TcpSocketLink::connect(kLoopback, port)), LinkError);
}

TEST_F(SocketLinkTest, TcpLinkDeliversBytesThatArrivedBeforeListening) {
    QTcpServer server;
    LoopbackServer gateway(server);
    auto link = runTask(TcpSocketLink::connect(kLoopback, gateway.port()));
    ASSERT_TRUE(waitUntil([&] { return gateway.clients.size() == 1; }));

    gateway.clients[0]->write("early");
    // flush hands the bytes to the system now, and settling lets them reach the link's socket
    // while it has no handlers yet.
    gateway.clients[0]->flush();
    settle();
    LinkEvents events;
    link->listen(events.handlers());
    // Early bytes have to come from a later turn of the event loop, so a caller is not called back
    // while still inside listen. PipeLink queues its backlog for the same effect.
    EXPECT_TRUE(events.data.isEmpty()) << "delivered inside listen";
    ASSERT_TRUE(waitUntil([&] { return events.data == "early"; }));

    link->stopListening();
    gateway.clients[0]->write(" ignored");
    settle();
    EXPECT_EQ(events.data, "early");
    runTask(link->close());
}

TEST_F(SocketLinkTest, AnEndAnnouncedAsTheClosingGivesUpReachesNoFinishedClosing) {
    // The peer never reads, so the link's close waits, for its grace of three seconds, for its
    // unsent bytes to go.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto* socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] {
        return socket->state() == QAbstractSocket::ConnectedState && server.hasPendingConnections();
    }));
    QtSocketLink link{SocketPtr<QAbstractSocket>(socket)};
    // 64 << 20 is 67,108,864 bytes, far more than the socket buffers take from a peer that doesn't
    // read, so unsent bytes remain when the link closes.
    link.add(QByteArray(64 << 20, 'x'));

    // The socket announces its end in the same turn of the event loop as the grace runs out,
    // just before it: the closing ends on its grace, and the announcement must not reach it then.
    QTimer announce;
    announce.setSingleShot(true);
    QObject::connect(&announce, &QTimer::timeout, socket,
                     [socket] { Q_EMIT socket->disconnected(); });
    // Started before close starts its grace, so of the two three-second deadlines this one falls
    // first.
    announce.start(3000);
    auto closing = link.close();
    // Shows that the closing really is waiting on unsent bytes; otherwise the rest of the test
    // would prove nothing.
    ASSERT_EQ(socket->state(), QAbstractSocket::ClosingState);
    // Sleeping blocks the thread without turning the event loop. After 3300 ms both deadlines have
    // passed, so both are due when waitUntil turns it next.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));

    // QPointer becomes null when the socket is destroyed, so it can be checked without touching
    // freed memory.
    const QPointer<QTcpSocket> watched(socket);
    ASSERT_TRUE(waitUntil([&] { return closing.isReady(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_TRUE(watched.isNull()) << "the closing let go of its socket";
}

// A gateway that answers every request with status 0 and the request's payload reversed.
class EchoGateway {
public:
    EchoGateway() {
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* client = _server.nextPendingConnection()) {
                clients.push_back(client);
                QObject::connect(client, &QTcpSocket::readyRead,
                                 [this, client] { answer(client); });
            }
        });
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
    }

    quint16 port() const { return _server.serverPort(); }

    std::vector<QTcpSocket*> clients;

private:
    void answer(QTcpSocket* client) {
        _buffer.append(client->readAll());
        // One read may bring several frames or only a part of one, so bytes pass through the
        // buffer and each frame it yields gets its own answer.
        while (auto frame = _buffer.next()) {
            QByteArray reversed = frame->payload.toByteArray();
            std::reverse(reversed.begin(), reversed.end());
            // The request's seq is repeated so the connection can match the answer to its request.
            // Reversing "abc" to "cba" shows that the payload really came back from the gateway.
            client->write(proto::encodeFrame(
                {proto::FrameType::response, 0, frame->seq, proto::Bytes(reversed)}));
        }
    }

    QTcpServer _server;
    proto::ReceiveBuffer _buffer;
};

class NoNotifications final : public NotificationSink {
public:
    void dispatch(std::uint16_t, const proto::Bytes&) override {}
};

TEST_F(SocketLinkTest, ConnectionRunsOverARealLinkAndSurvivesThePeersClose) {
    EchoGateway gateway;
    NoNotifications notifications;
    auto connection = std::make_unique<Connection>(
        [port = gateway.port()] { return TcpSocketLink::connect(kLoopback, port); }, notifications);
    runTask(connection->open());

    // Both requests start before either answer is awaited, so two are open at once and each has to
    // receive its own payload back.
    auto first = tovik::test::watch(connection->send(91, "abc"));
    auto second = tovik::test::watch(connection->send(92, "xyz"));
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    ASSERT_TRUE(first->succeeded());
    EXPECT_EQ(first->value->toByteArray(), "cba");
    EXPECT_EQ(second->value->toByteArray(), "zyx");

    auto pending = tovik::test::watch(connection->send(93, {}));
    // The event loop has not turned since the send, so the gateway cannot have answered request 93
    // when it drops the connection.
    gateway.clients[0]->abort();
    ASSERT_TRUE(waitUntil(
        [&] { return connection->state().value().phase == ConnectionPhase::reconnecting; }));
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    // A request caught by the break fails instead of staying open across the reconnect.
    EXPECT_TRUE(pending->failed());

    runTask(connection->close());
    connection.reset();
}

} // namespace TOVIK_UNITY_ID
} // namespace
