/*
 * Provides two HTTP clients for the tests, one at byte level and one on QNetworkAccessManager.
 * RawHttp writes a request to its socket, then collects bytes and has parseResponse judge after
 * each read whether the answer is complete, so a torn or silent answer comes back as data and not
 * as an error. QtHttp builds its requests in one place, for the CA and redirect settings, and
 * turns a finished reply into a plain struct in await. putAll keeps a limited number of PUTs
 * running by starting the next one as another finishes.
 */
#include "tests/tools/gateway-sim/http_clients.h"

#include "tests/tools/gateway-sim/loopback_socket.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <stdexcept>

namespace gwsim::test {

namespace {

// Takes what `raw` holds so far apart; true once the answer is complete.
bool parseResponse(RawResponse& response, bool closed) {
    const qsizetype headEnd = response.raw.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    if (!response.headComplete) {
        response.headComplete = true;
        const QList<QByteArray> lines = response.raw.left(headEnd).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        // value(1) is empty on a malformed status line, and toInt then gives 0, so a bad head
        // shows up as status 0.
        response.status = statusLine.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                response.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                        lines[i].mid(colon + 1).trimmed());
            }
        }
    }
    // The body is rebuilt from `raw` on each call, so repeated calls with more bytes do not add
    // the same data twice.
    const QByteArray rest = response.raw.mid(headEnd + 4);
    if (response.headers.value("transfer-encoding") == "chunked") {
        response.body.clear();
        qsizetype pos = 0;
        for (;;) {
            const qsizetype lineEnd = rest.indexOf("\r\n", pos);
            if (lineEnd < 0) {
                return false;
            }
            bool ok = false;
            const qsizetype size = rest.mid(pos, lineEnd - pos).toLongLong(&ok, 16);
            // A chunk counts once its data and closing CRLF are here. For
            // "5\r\nhello\r\n0\r\n\r\n" the first needs 1+2+5+2 = 10 bytes, and the last, with its
            // size line ending at 11, needs 11+2+0+2 = 15, the full length.
            if (!ok || rest.size() < lineEnd + 2 + size + 2) {
                return false;
            }
            if (size == 0) {
                return true;
            }
            response.body += rest.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
    }
    if (response.has("content-length")) {
        const qsizetype length = response.headers.value("content-length").toLongLong();
        response.body = rest.left(length);
        return rest.size() >= length;
    }
    // With neither chunks nor a length, the close of the connection is the sole mark of the end.
    response.body = rest;
    return closed;
}

} // namespace

RawHttp::RawHttp(std::unique_ptr<QTcpSocket> socket) : _socket(std::move(socket)) {}

RawHttp::~RawHttp() = default;

std::unique_ptr<RawHttp> RawHttp::plain(quint16 port) {
    return std::unique_ptr<RawHttp>(new RawHttp(connectPlain(port)));
}

std::unique_ptr<RawHttp> RawHttp::tls(quint16 port, const QByteArray& caPem,
                                      const QString& peerName) {
    return std::unique_ptr<RawHttp>(new RawHttp(connectTls(port, caPem, peerName)));
}

void RawHttp::sendHead(const QByteArray& method, const QByteArray& target, const QByteArray& host,
                       const HeaderList& headers, qint64 contentLength) {
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    if (contentLength >= 0) {
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    }
    head += "\r\n";
    sendBytes(head);
}

void RawHttp::sendBytes(const QByteArray& bytes) {
    _socket->write(bytes);
    // The loop ends when Qt's write buffer is empty, or when a wait fails or takes 5 s; a failure
    // is not reported here.
    while (_socket->bytesToWrite() > 0 && _socket->waitForBytesWritten(5000)) {
    }
}

RawResponse RawHttp::readResponse(int timeoutMs) {
    RawResponse response;
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    for (;;) {
        response.raw += _socket->readAll();
        if (parseResponse(response, closed)) {
            response.bodyComplete = true;
            break;
        }
        if (closed) {
            break;
        }
        const qint64 remaining = timeoutMs - timer.elapsed();
        if (remaining <= 0) {
            break;
        }
        // A failed wait means a timeout or a lost connection, and the socket state tells them
        // apart. After a close the loop runs once more, to take the last bytes and let
        // parseResponse see `closed`.
        if (_socket->bytesAvailable() == 0 &&
            !_socket->waitForReadyRead(static_cast<int>(remaining)) &&
            _socket->state() != QAbstractSocket::ConnectedState) {
            closed = true;
        }
    }
    response.closedByServer = closed;
    return response;
}

RawResponse RawHttp::request(const QByteArray& method, const QByteArray& target,
                             const HeaderList& headers, const QByteArray& body, int timeoutMs) {
    // A PUT or POST with an empty body still announces Content-Length: 0, while a GET without a
    // body passes -1 and gets no such header.
    const bool withBody = !body.isEmpty() || method == "PUT" || method == "POST";
    sendHead(method, target, "127.0.0.1", headers, withBody ? body.size() : -1);
    sendBytes(body);
    return readResponse(timeoutMs);
}

QtHttp::QtHttp(const QByteArray& caPem)
    : _manager(std::make_unique<QNetworkAccessManager>()), _caPem(caPem) {}

QtHttp::~QtHttp() = default;

QNetworkRequest QtHttp::request(const QUrl& url) const {
    QNetworkRequest request(url);
    if (!_caPem.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromData(_caPem, QSsl::Pem));
        request.setSslConfiguration(configuration);
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QtHttp::Reply QtHttp::await(QNetworkReply* reply) {
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // block. putAll relies on this when it calls await from the finished handler.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // abort makes the reply finish, which ends the loop after 10 s. With the loop as context,
        // the timer cannot fire once the loop is gone.
        QTimer::singleShot(10000, &loop, [reply] { reply->abort(); });
        loop.exec();
    }
    Reply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    answer.contentLength = reply->rawHeader("Content-Length");
    reply->deleteLater();
    return answer;
}

QtHttp::Reply QtHttp::get(const QUrl& url) {
    return await(_manager->get(request(url)));
}

QtHttp::Reply QtHttp::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                           const QString& peerName, const QByteArray& hostHeader) {
    QNetworkRequest post = request(url);
    post.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!peerName.isEmpty()) {
        post.setPeerVerifyName(peerName);
    }
    if (!hostHeader.isEmpty()) {
        post.setRawHeader("Host", hostHeader);
    }
    return await(_manager->post(post, body));
}

std::vector<QtHttp::Reply> QtHttp::putAll(const std::vector<Put>& puts, int inFlight) {
    std::vector<Reply> replies(puts.size());
    std::deque<std::size_t> waiting;
    for (std::size_t i = 0; i < puts.size(); ++i) {
        waiting.push_back(i);
    }
    std::size_t finished = 0;
    QEventLoop loop;
    std::function<void()> startNext = [&] {
        if (waiting.empty()) {
            return;
        }
        const std::size_t index = waiting.front();
        waiting.pop_front();
        QNetworkRequest put = request(puts[index].url);
        for (const auto& [name, value] : puts[index].headers) {
            put.setRawHeader(name, value);
        }
        QNetworkReply* reply = _manager->put(put, puts[index].body);
        // The index fixes the slot in `replies`, whatever order the PUTs finish in. With inFlight
        // 2 and three puts, 0 and 1 start at once and 2 starts when either is done.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, index] {
            replies[index] = await(reply);
            if (++finished == puts.size()) {
                loop.quit();
            }
            startNext();
        });
    };
    for (int i = 0; i < inFlight; ++i) {
        startNext();
    }
    // With no puts there would be no finished reply to quit the loop. On the 30 s limit, PUTs
    // still unanswered keep a default Reply with status 0.
    if (!puts.empty()) {
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return replies;
}

} // namespace gwsim::test
