#include "app/core/http/http_client.h"
#include "tests/support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tovik::HttpClientSettings;
using tovik::HttpFailure;
using tovik::HttpRequest;
using tovik::QtHttpClient;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// Answers every request on loopback with a canned response, and keeps what it received.
class CannedHttpServer {
public:
    // Listening without a port lets the system pick a free one, so cases don't collide; port() is
    // meaningful only after this constructor.
    explicit CannedHttpServer(QByteArray response) : _response(std::move(response)) {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = _server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                // A request may arrive in several reads, so the end of the head is looked for in
                // everything gathered so far. An empty response means the connection stays open
                // and unanswered.
                if (received.contains("\r\n\r\n") && !_response.isEmpty()) {
                    socket->write(_response);
                    // Qt sends the pending bytes before it closes, so the response written just
                    // above is not cut off.
                    socket->disconnectFromHost();
                }
            });
        });
    }

    quint16 port() const { return _server.serverPort(); }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QString::fromLatin1(path));
    }

    QByteArray received;

private:
    QByteArray _response;
    // Declared last and so destroyed first: the sockets belong to the server, and their callbacks
    // use the two byte arrays above.
    QTcpServer _server;
};

HttpClientSettings localEnvironment() {
    HttpClientSettings settings;
    settings.allowPlainHttpToLoopback = true;
    return settings;
}

TEST(QtHttpClient, PostsTheBodyAndReadsTheAnswer) {
    CannedHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Length: 6\r\nConnection: close\r\n\r\nabcdef");
    QtHttpClient client(localEnvironment());
    HttpRequest request{"POST",
                        QUrl(server.url("/api")),
                        {{"Content-Type", "application/json"}},
                        R"({"cmd":"get.server.config"})",
                        5s};
    const auto response = runTask(client.send(request));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "abcdef");
    EXPECT_TRUE(response.contentType.startsWith("text/plain"));
    EXPECT_TRUE(server.received.startsWith("POST /api HTTP/1.1"));
    EXPECT_TRUE(server.received.contains("Content-Type: application/json"));
    EXPECT_TRUE(server.received.endsWith(R"({"cmd":"get.server.config"})"));
}

TEST(QtHttpClient, RedirectsAreNotFollowed) {
    // The Location points to a port other than the canned server's, so getting the 302 itself back
    // shows that the client did not go there.
    CannedHttpServer server("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\n"
                            "Content-Length: 0\r\nConnection: close\r\n\r\n");
    QtHttpClient client(localEnvironment());
    const auto response = runTask(client.send({"GET", QUrl(server.url("/x")), {}, {}, 5s}));
    EXPECT_EQ(response.status, 302);
}

TEST(QtHttpClient, NamedHostsReachLoopbackOnlyWhenMapped) {
    CannedHttpServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    auto settings = localEnvironment();
    // The mapped value carries the server's port because the URL below names none and would
    // otherwise mean port 80. The Host header must still show the name, not the mapped address.
    settings.loopbackHosts.insert(QStringLiteral("api.files.test"),
                                  QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QtHttpClient client(settings);
    const auto response = runTask(
        client.send({"GET", QUrl(QStringLiteral("http://api.files.test/api")), {}, {}, 5s}));
    EXPECT_EQ(response.status, 204);
    EXPECT_TRUE(server.received.contains("Host: api.files.test"));
}

TEST(QtHttpClient, RefusesPlainHttpExceptToLoopbackInTheLocalEnvironment) {
    // Default settings stand for production here, so the table also pins that plain http to
    // loopback is off unless it is switched on.
    const QtHttpClient production;
    const QtHttpClient local(localEnvironment());
    struct Case {
        const char* url;
        bool production;
        bool local;
    };
    const Case cases[] = {
        {"https://api.example.com/api", true, true}, {"http://127.0.0.1:9/api", false, true},
        {"http://[::1]:9/api", false, true},         {"http://10.0.0.1/api", false, false},
        {"http://example.com/api", false, false},    {"ftp://127.0.0.1/x", false, false},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(production.permits(url), c.production) << c.url;
        EXPECT_EQ(local.permits(url), c.local) << c.url;
    }
    // permits only answers a question; this checks that sending such a URL with default settings
    // ends in a failure too.
    QtHttpClient client;
    EXPECT_THROW(
        runTask(client.send({"GET", QUrl(QStringLiteral("http://127.0.0.1:9/")), {}, {}, 1s})),
        HttpFailure);
}

TEST(QtHttpClient, AStalledServerCostsTheTimeLimit) {
    // This server reads the request but neither writes nor closes, which leaves the 200 ms limit
    // to end the wait.
    CannedHttpServer silent{QByteArray()};
    QtHttpClient client(localEnvironment());
    EXPECT_THROW(runTask(client.send({"GET", QUrl(silent.url("/slow")), {}, {}, 200ms})),
                 HttpFailure);
}

} // namespace TOVIK_UNITY_ID
} // namespace
