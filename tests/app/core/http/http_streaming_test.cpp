// Streamed uploads and downloads of the Qt-backed client against a loopback server that answers
// as each case scripts it.

#include "app/core/http/http_client.h"
#include "tests/support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tovik::HttpBodySource;
using tovik::HttpClientSettings;
using tovik::HttpFailure;
using tovik::HttpStreamRequest;
using tovik::QtHttpClient;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// Hands every connection's bytes so far to `respond`, which writes to the socket when it wants
// to answer; what arrived is kept for the test to read.
class ScriptedServer {
public:
    using Respond = std::function<void(QTcpSocket& socket, const QByteArray& received)>;

    // The callback runs on each arrival with everything received so far, not just the new bytes.
    // It can therefore run several times for one request and must decide for itself whether enough
    // has come to answer.
    explicit ScriptedServer(Respond respond) : _respond(std::move(respond)) {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = _server.nextPendingConnection();
            // Using the socket as the context object ties the callback to the socket's lifetime,
            // so it cannot run with a dangling socket.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                _respond(*socket, received);
            });
        });
    }

    // A host other than the default changes only the text of the URL; the server still listens on
    // loopback. A case that passes a name must tell the client separately which address to connect
    // to.
    QString url(const char* path, const char* host = "127.0.0.1") const {
        return QStringLiteral("http://%1:%2%3")
            .arg(QString::fromLatin1(host))
            .arg(_server.serverPort())
            .arg(QString::fromLatin1(path));
    }

    QByteArray received;

private:
    Respond _respond;
    QTcpServer _server;
};

// The body of a request once all of it (by its Content-Length) has arrived.
std::optional<QByteArray> completeBody(const QByteArray& received) {
    // Without the blank line the head is still incomplete, and a length read from it could be
    // missing or cut short.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        return std::nullopt;
    }
    qint64 length = 0;
    for (const QByteArray& line : received.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // 15 is the length of "content-length:". Splitting at the line feed leaves a carriage
            // return at the end of the line, which trimmed removes before the number is parsed.
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    const QByteArray body = received.mid(end + 4);
    // Without a Content-Length header the length stays 0, so the request counts as complete as
    // soon as its head is there, with whatever follows as the body.
    return body.size() >= length ? std::optional(body) : std::nullopt;
}

// An upload body held in memory that counts its successful reads and can be told to fail partway.
// The count lets a test tell a streamed upload from one that fetched everything at once.
class MemoryBody final : public HttpBodySource {
public:
    explicit MemoryBody(QByteArray bytes, qint64 failAt = -1)
        : _bytes(std::move(bytes)), _failAt(failAt) {}

    qint64 size() const override { return _bytes.size(); }
    QByteArray read(qint64 offset, qint64 maxBytes) override {
        // The check uses the range asked for, not the bytes that exist. With failAt 100000, a read
        // of 65536 bytes at offset 0 passes, while the next one at 65536 would end at 131072 and
        // throws. A negative failAt turns this off.
        if (_failAt >= 0 && offset + maxBytes > _failAt) {
            throw std::logic_error("the body gave up");
        }
        reads += 1;
        // mid stops at the end of the data, so the last piece may be shorter than maxBytes and a
        // read at the very end gives an empty array.
        return _bytes.mid(offset, maxBytes);
    }

    int reads = 0;

private:
    QByteArray _bytes;
    qint64 _failAt;
};

HttpClientSettings localEnvironment() {
    HttpClientSettings settings;
    settings.allowPlainHttpToLoopback = true;
    return settings;
}

QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // The period of 251 does not divide the usual power-of-two buffer sizes, so a lost,
        // repeated or swapped block changes the content. Byte 256, for example, holds 5 and not 0
        // again.
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

// Reads a whole stream, or the failure that ended it.
struct Drained {
    QByteArray body;
    int pieces = 0;
    std::optional<std::string> failure;
};

// Reads until the stream yields no further piece. An HttpFailure is turned into data, so the bytes
// that came before it can still be checked; other exceptions pass through and fail the test.
Drained drain(tovik::HttpResponseStream& stream) {
    Drained drained;
    try {
        while (const auto piece = runTask(stream.read())) {
            drained.body += *piece;
            drained.pieces += 1;
        }
    } catch (const HttpFailure& failure) {
        drained.failure = failure.what();
    }
    return drained;
}

TEST(HttpStreaming, UploadSendsTheBodyWithItsLengthAndGivesTheStatus) {
    // 3 * 1024 * 1024 + 5 is 3145733, the length expected in the header below. The odd 5 bytes
    // keep the body from being a whole number of even-sized blocks.
    const QByteArray body = patterned(3 * 1024 * 1024 + 5);
    ScriptedServer server([](QTcpSocket& socket, const QByteArray& received) {
        // Answering only after the whole body has arrived keeps the server from closing the
        // connection while the client is still sending.
        if (completeBody(received)) {
            socket.write(
                "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket.disconnectFromHost();
        }
    });
    QtHttpClient client(localEnvironment());
    auto source = std::make_shared<MemoryBody>(body);
    const int status = runTask(client.upload(
        {"PUT", QUrl(server.url("/part")), {{"Content-Type", "application/octet-stream"}}},
        source));
    EXPECT_EQ(status, 201);
    EXPECT_TRUE(server.received.startsWith("PUT /part HTTP/1.1"));
    EXPECT_TRUE(server.received.contains("Content-Length: 3145733"));
    EXPECT_TRUE(server.received.contains("Content-Type: application/octet-stream"));
    EXPECT_EQ(completeBody(server.received), body);
    EXPECT_GT(source->reads, 1) << "the body was read in one piece, not streamed";
}

TEST(HttpStreaming, AFailingBodyFailsTheUploadWithItsOwnError) {
    ScriptedServer server([](QTcpSocket&, const QByteArray&) {});
    QtHttpClient client(localEnvironment());
    auto source = std::make_shared<MemoryBody>(patterned(1024 * 1024), 100'000);
    // The expected type is the one MemoryBody throws, not HttpFailure: an error raised by the
    // source must reach the caller unchanged.
    EXPECT_THROW(runTask(client.upload({"PUT", QUrl(server.url("/part"))}, source)),
                 std::logic_error);
}

TEST(HttpStreaming, SilenceFailsAnUploadAndAStreamAfterTheStallLimit) {
    ScriptedServer silent([](QTcpSocket&, const QByteArray&) {});
    QtHttpClient client(localEnvironment());
    HttpStreamRequest put{"PUT", QUrl(silent.url("/part"))};
    // Kept short so that the test ends quickly; the server never answers, so the upload cannot
    // finish by itself.
    put.stallLimit = 300ms;
    EXPECT_THROW(runTask(client.upload(put, std::make_shared<MemoryBody>(patterned(1000)))),
                 HttpFailure);

    // The head and a few bytes arrive, then nothing.
    ScriptedServer trickle([](QTcpSocket& socket, const QByteArray& received) {
        if (received.contains("\r\n\r\n")) {
            // Only 5 of the 1000 announced bytes are sent and the socket is left open, so the
            // client sees silence rather than a closed connection.
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst");
        }
    });
    HttpStreamRequest get{"GET", QUrl(trickle.url("/file"))};
    get.stallLimit = 300ms;
    // The rest of the body never comes, so this can return only if the stream is handed over
    // before its body is complete.
    auto stream = runTask(client.openStream(get));
    EXPECT_EQ(stream->status(), 200);
    const Drained drained = drain(*stream);
    EXPECT_EQ(drained.body, "first");
    // Has to be an assertion that stops the test, because the next line dereferences the optional.
    ASSERT_TRUE(drained.failure);
    EXPECT_NE(drained.failure->find("no byte moved for 300 ms"), std::string::npos);
}

TEST(HttpStreaming, BodiesOfEveryShapeAreReadInPiecesAndCheckedAgainstTheirLength) {
    const QByteArray body = patterned(2 * 1024 * 1024);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    QByteArray chunked;
    // 2097152 bytes make 20 chunks of 100000 and a last one of 97152. Chunk sizes are written in
    // hexadecimal, here 186a0 and 17b80.
    for (qsizetype at = 0; at < body.size(); at += 100'000) {
        const QByteArray piece = body.mid(at, 100'000);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    // The zero-sized chunk marks the end of the body; without it a closed connection would look
    // like a torn transfer.
    chunked += "0\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray response;
        // Empty when the response announces no length, as with chunked encoding or a body that
        // runs until the connection closes.
        std::optional<qint64> length;
        bool fails;
    };
    const Case cases[] = {
        {"announced", head + "Content-Length: 2097152\r\n\r\n" + body, body.size(), false},
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked, std::nullopt, false},
        {"until close", head + "Connection: close\r\n\r\n" + body, std::nullopt, false},
        {"torn", head + "Content-Length: 2097152\r\n\r\n" + body.left(1000), body.size(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing the case by reference works because the table outlives the server made in each
        // round.
        ScriptedServer server([&c](QTcpSocket& socket, const QByteArray& received) {
            if (received.contains("\r\n\r\n")) {
                socket.write(c.response);
                socket.disconnectFromHost();
            }
        });
        QtHttpClient client(localEnvironment());
        auto stream = runTask(client.openStream({"GET", QUrl(server.url("/file"))}));
        EXPECT_EQ(stream->status(), 200);
        EXPECT_EQ(stream->contentLength(), c.length);
        const Drained drained = drain(*stream);
        EXPECT_EQ(drained.failure.has_value(), c.fails);
        // The torn case announces 2097152 bytes but sends 1000, so it is judged by its failure
        // alone and its partial body is not compared.
        if (!c.fails) {
            EXPECT_EQ(drained.body, body);
            EXPECT_GT(drained.pieces, 1);
        }
    }
}

TEST(HttpStreaming, AChosenAddressIsReachedUnderTheUrlsHostName) {
    ScriptedServer server([](QTcpSocket& socket, const QByteArray& received) {
        if (received.contains("\r\n\r\n")) {
            socket.write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket.disconnectFromHost();
        }
    });
    QtHttpClient client(localEnvironment());
    // The URL carries the server's port but a host name; connectAddress supplies the address to
    // reach, while the Host header keeps the name.
    HttpStreamRequest request{"GET", QUrl(server.url("/f", "files.tovik.test"))};
    request.connectAddress = QStringLiteral("127.0.0.1");
    auto stream = runTask(client.openStream(request));
    // An error status is still an ordinary answer: the stream opens and reports 404 instead of
    // throwing.
    EXPECT_EQ(stream->status(), 404);
    EXPECT_TRUE(server.received.contains("Host: files.tovik.test"));

    // Plain http to a name stays refused unless the address it goes to is loopback.
    request.connectAddress = QStringLiteral("10.1.2.3");
    EXPECT_THROW(runTask(client.openStream(request)), HttpFailure);
}

TEST(HttpStreaming, AbortEndsTransfersUnderWay) {
    ScriptedServer server([](QTcpSocket& socket, const QByteArray& received) {
        if (received.contains("\r\n\r\n")) {
            // 97 of the announced bytes stay outstanding, so the transfer is still under way when
            // the abort comes.
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        }
    });
    QtHttpClient client(localEnvironment());
    auto stream = runTask(client.openStream({"GET", QUrl(server.url("/file"))}));
    // Must be armed before drain, which blocks. The timer fires while the event loop runs inside
    // that wait, and the client it refers to is still alive then.
    QTimer::singleShot(50ms, [&client] { client.abort(); });
    const Drained drained = drain(*stream);
    EXPECT_TRUE(drained.failure);
}

} // namespace TOVIK_UNITY_ID
} // namespace
