/*
 * Answers the simulator's HTTP and HTTPS requests: part uploads, downloads, the configuration and
 * name lookups. handleRequest sorts the path into a route, records the request, takes an armed
 * fault and calls the route's serve method. The answers go through send(), which applies a stall
 * or a delay, and then writeAnswer(), which picks the body's shape and pace. Beside that,
 * watchForPuts() marks a socket while a PUT is under way, so that the log can count uploads in
 * flight. The listeners are created by the constructor but accept nothing until open().
 */
#include "tools/gateway-sim/src/http_host.h"

#include "tools/gateway-sim/src/reply_writer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <exception>
#include <functional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcGatewaySimHttp, "tovik.gateway-sim")

namespace gwsim {

namespace {

// Set on a socket while an upload PUT on it is in flight.
constexpr char kPutInFlight[] = "gwsim.putInFlight";

// A plain listener that lets the host watch each connection before the HTTP parser takes it.
class WatchingTcpServer : public QTcpServer {
public:
    WatchingTcpServer(std::function<void(QTcpSocket*)> watch, QObject* parent)
        : QTcpServer(parent), _watch(std::move(watch)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Slots run in the order they were connected, so the watcher has to attach before the
        // socket is queued: otherwise the parser could read the first bytes and the watcher's peek
        // would miss them.
        _watch(socket);
        addPendingConnection(socket);
    }

private:
    std::function<void(QTcpSocket*)> _watch;
};

// The flag sits on the socket, so a PUT is counted once although both the readyRead watcher and
// handleRequest call this.
void beginPut(QTcpSocket* socket, HttpLog& log) {
    if (!socket->property(kPutInFlight).toBool()) {
        socket->setProperty(kPutInFlight, true);
        log.putStarted();
    }
}

// Called when the answer is out and again on disconnect. The flag makes the second call do
// nothing, which keeps starts and ends paired. A null socket is one that was destroyed in the
// meantime.
void endPut(QTcpSocket* socket, HttpLog& log) {
    if (socket && socket->property(kPutInFlight).toBool()) {
        socket->setProperty(kPutInFlight, false);
        log.putEnded();
    }
}

// A method not listed becomes "OTHER", which no route wants, so on a known path it ends as a 405.
QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

// Names are compared without regard to case, as HTTP asks. The first of repeated headers wins, and
// a missing header reads the same as an empty one.
QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// QUrl does the splitting: "Api.Test:8443" gives "api.test", without the port and in lower case. A
// missing header gives an empty host.
QString hostOf(const QHttpServerRequest& request) {
    const QByteArray host = header(request, "Host");
    return QUrl(QStringLiteral("http://") + QString::fromLatin1(host)).host();
}

// Only lower-case hexadecimal digits pass: "3fa0" is an id, while "3FA0", "a.b" and an empty text
// are not and lead to a 404.
bool isFileId(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

QByteArray textBody(const QString& text) {
    return text.toUtf8() + '\n';
}

} // namespace

// One request on its way to its answer.
struct HttpHost::Exchange {
    // Turns null when the socket is destroyed, which can happen while a delayed answer waits.
    QPointer<QTcpSocket> socket;
    int record = -1;
    QString method;
    QString path;
    std::optional<HttpRoute> route;
    QString fileId;
    int part = -1;
    // Taken once per request and carried along, so that send() and writeAnswer() act on the same
    // fault without using up another.
    std::optional<HttpFault> fault;
    QElapsedTimer timer;
};

HttpHost::HttpHost(HttpHostSettings settings, const TlsIdentity* tls, FileStore& files,
                   ConfigEndpoint& config, HttpFaults& faults, HttpLog& log)
    : _settings(std::move(settings)), _files(files), _config(config), _faults(faults), _log(log) {
    // Stored in lower case because serveResolve lowers the name it looks up; both sides must keep
    // the same form.
    for (const QString& name : _settings.resolvableNames) {
        _resolvable.insert(name.toLower());
    }
    if (_settings.httpPort) {
        _plain = new WatchingTcpServer([this](QTcpSocket* socket) { watchForPuts(socket); }, this);
    }
    if (_settings.httpsPort) {
        if (!tls) {
            throw std::runtime_error("HTTPS needs the TLS identity");
        }
        auto* server = new QSslServer(this);
        server->setSslConfiguration(tls->serverConfiguration());
        // Attached when the handshake starts, before any decrypted byte can arrive. The peek then
        // sees plain HTTP text, as on the other listener.
        QObject::connect(server, &QSslServer::startedEncryptionHandshake, this,
                         [this](QSslSocket* socket) { watchForPuts(socket); });
        _tls = server;
    }
}

HttpHost::~HttpHost() = default;

void HttpHost::open() {
    // Loopback only, like the gateway.
    const auto openOne = [this](QTcpServer* server, quint16 port, const char* what) {
        if (!server->listen(QHostAddress::LocalHost, port)) {
            const std::string error = server->errorString().toStdString();
            throw std::runtime_error(std::string("cannot listen (") + what +
                                     ") on 127.0.0.1:" + std::to_string(port) + ": " + error);
        }
        // bind() takes only a server that already listens, so it has to follow listen().
        bind(server);
    };
    if (_plain) {
        openOne(_plain, *_settings.httpPort, "HTTP");
    }
    if (_tls) {
        openOne(_tls, *_settings.httpsPort, "HTTPS");
    }
}

// Gives 0 when the listener was not asked for and also before open(); afterwards the real port,
// even if 0 was requested.
quint16 HttpHost::httpPort() const {
    return _plain && _plain->isListening() ? _plain->serverPort() : 0;
}

quint16 HttpHost::httpsPort() const {
    return _tls && _tls->isListening() ? _tls->serverPort() : 0;
}

void HttpHost::watchForPuts(QTcpSocket* socket) {
    // An upload PUT counts as in flight from its first byte, so that the count shows how many
    // bodies the client streams at once, not only how many wait for their answer.
    QObject::connect(socket, &QIODevice::readyRead, this, [this, socket] {
        // With fewer than four bytes the method cannot be compared yet, and the next readyRead
        // tries again. peek() leaves the bytes for the parser. Once endPut has cleared the flag, a
        // later PUT on the same connection is caught in the same way.
        if (!socket->property(kPutInFlight).toBool() && socket->bytesAvailable() >= 4 &&
            socket->peek(4) == "PUT ") {
            beginPut(socket, _log);
        }
    });
    // A stalled PUT, or one whose client leaves in the middle of the body, never gets to the reply
    // writer; the disconnect is what ends it.
    QObject::connect(socket, &QAbstractSocket::disconnected, this,
                     [this, socket] { endPut(socket, _log); });
}

// Returns true on every path, which tells the HTTP server that the request is taken and
// missingHandler is not needed.
bool HttpHost::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    Exchange exchange;
    exchange.timer.start();
    exchange.socket = socket;
    exchange.method = methodName(request.method());
    exchange.path = request.url().path();

    HttpRecord record;
    record.method = exchange.method;
    record.path = exchange.path;
    record.host = hostOf(request);
    record.contentType = header(request, "Content-Type");

    const QStringList segments = exchange.path.split(u'/', Qt::SkipEmptyParts);
    QString wantedMethod;
    // "/files/upload/3fa0/2" gives four segments, with file id "3fa0" and part 2. Empty segments
    // were skipped, so a doubled or trailing slash changes nothing. A part that is negative or no
    // number leaves the route unset, and the request ends as a 404.
    if (segments.size() == 4 && segments[0] == u"files" && segments[1] == u"upload") {
        bool ok = false;
        exchange.part = segments[3].toInt(&ok);
        if (ok && exchange.part >= 0 && isFileId(segments[2])) {
            exchange.route = HttpRoute::upload;
            exchange.fileId = segments[2];
            wantedMethod = QStringLiteral("PUT");
        }
    } else if (segments.size() == 3 && segments[0] == u"files" && segments[1] == u"download" &&
               isFileId(segments[2])) {
        exchange.route = HttpRoute::download;
        exchange.fileId = segments[2];
        wantedMethod = QStringLiteral("GET");
    } else if (segments == QStringList{QStringLiteral("api")}) {
        exchange.route = HttpRoute::config;
        // Only this route records its body; for uploads the log would hold whole file parts.
        record.body = request.body();
        wantedMethod = QStringLiteral("POST");
    } else if (segments == QStringList{QStringLiteral("resolve")}) {
        exchange.route = HttpRoute::resolve;
        wantedMethod = QStringLiteral("GET");
    }
    record.route = exchange.route;
    record.fileId = exchange.fileId;
    // The part is parsed before the path is accepted, so it can hold a value without a route. The
    // record takes it for uploads only.
    record.part = exchange.route == HttpRoute::upload ? exchange.part : -1;
    // Recorded before an answer is chosen, so refused and stalled requests show up in the log as
    // well.
    exchange.record = _log.add(record);
    // As a rule the watcher has counted this PUT already and the call does nothing; it covers one
    // whose first bytes the watcher did not catch.
    if (exchange.route == HttpRoute::upload && exchange.method == u"PUT") {
        beginPut(socket, _log);
    }

    if (!exchange.route) {
        send(exchange, {404, "text/plain", textBody(QStringLiteral("No such path")), {}, 0});
        return true;
    }
    if (exchange.method != wantedMethod) {
        send(exchange, {405, "text/plain", textBody(QStringLiteral("Method not allowed")), {}, 0});
        return true;
    }
    // Taken only after the path and method checks, so a request that ends in 404 or 405 there does
    // not use up an armed fault.
    exchange.fault = _faults.take(*exchange.route, exchange.fileId, exchange.part, record.host);
    // The refusal leaves before any token is checked or byte stored. It still goes through send(),
    // so a status can be combined with a delay, a stall or a body shape.
    if (exchange.fault && exchange.fault->status) {
        send(exchange, {*exchange.fault->status,
                        "text/plain",
                        textBody(QStringLiteral("Refused by the test")),
                        {},
                        0});
        return true;
    }
    try {
        switch (*exchange.route) {
        case HttpRoute::upload:
            serveUpload(exchange, request);
            break;
        case HttpRoute::download:
            serveDownload(exchange, request);
            break;
        case HttpRoute::config:
            serveConfig(exchange, request);
            break;
        case HttpRoute::resolve:
            serveResolve(exchange, request);
            break;
        }
    } catch (const std::exception& error) {
        // The exception's text goes to the log only; the client gets a general message.
        qCWarning(lcGatewaySimHttp)
            << "http" << exchange.method << exchange.path << "failed:" << error.what();
        send(exchange, {500, "text/plain", textBody(QStringLiteral("Internal error")), {}, 0});
    }
    return true;
}

void HttpHost::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    // handleRequest answers everything; this only keeps a stray request from hanging.
    Exchange exchange;
    exchange.timer.start();
    exchange.socket = socket;
    send(exchange, {404, "text/plain", textBody(QStringLiteral("No such path")), {}, 0});
}

// Checks the token, then the headers, then the size, and stores the part only when all three pass.
void HttpHost::serveUpload(Exchange& exchange, const QHttpServerRequest& request) {
    const QString token = request.query().queryItemValue(QStringLiteral("token"));
    FileStore::Part part;
    switch (_files.checkUpload(token, exchange.fileId, exchange.part, &part)) {
    case FileStore::Access::forbidden:
        send(exchange,
             {403, "text/plain", textBody(QStringLiteral("URL expired or invalid")), {}, 0});
        return;
    case FileStore::Access::notFound:
        send(exchange, {404, "text/plain", textBody(QStringLiteral("No such part")), {}, 0});
        return;
    case FileStore::Access::granted:
        break;
    }
    // The instruction's headers are part of what the URL was issued for.
    for (const auto& [name, value] : FileStore::partHeaders()) {
        if (header(request, name) != value) {
            send(exchange, {400,
                            "text/plain",
                            textBody(QStringLiteral("Header %1 differs from the instruction")
                                         .arg(QString::fromLatin1(name))),
                            {},
                            0});
            return;
        }
    }
    const QByteArray body = request.body();
    // Shorter and longer bodies are both refused, because storePart takes the length of the bytes
    // as the part's size.
    if (body.size() != part.size) {
        send(exchange, {400,
                        "text/plain",
                        textBody(QStringLiteral("Body of %1 bytes for a part of %2")
                                     .arg(body.size())
                                     .arg(part.size)),
                        {},
                        0});
        return;
    }
    // Stored before the answer is sent, so a client that sees the 200 can rely on the part being
    // there. With a delay or a torn answer armed, the part is kept all the same. If storing
    // throws, handleRequest answers 500.
    _files.storePart(exchange.fileId, exchange.part, body);
    send(exchange, {200, "text/plain", textBody(QStringLiteral("Stored")), {}, 0});
}

void HttpHost::serveDownload(Exchange& exchange, const QHttpServerRequest& request) {
    const QString token = request.query().queryItemValue(QStringLiteral("token"));
    FileStore::Download download;
    switch (_files.checkDownload(token, exchange.fileId, &download)) {
    case FileStore::Access::forbidden:
        send(exchange,
             {403, "text/plain", textBody(QStringLiteral("URL expired or invalid")), {}, 0});
        return;
    case FileStore::Access::notFound:
        send(exchange, {404, "text/plain", textBody(QStringLiteral("No such file")), {}, 0});
        return;
    case FileStore::Access::granted:
        break;
    }
    // Only the path and size are passed on; writeAnswer opens the file, after any delay.
    send(exchange, {200, "application/octet-stream", {}, download.path, download.size});
}

void HttpHost::serveConfig(Exchange& exchange, const QHttpServerRequest& request) {
    // The scripted body replaces the endpoint's answer altogether: the endpoint is not asked, so
    // the request's own body does not matter.
    if (exchange.fault && exchange.fault->body) {
        send(exchange, {200, "text/plain; charset=utf-8", *exchange.fault->body, {}, 0});
        return;
    }
    const HttpAnswer answer = _config.answer(request.body());
    send(exchange, {answer.status, answer.contentType, answer.body, {}, 0});
}

void HttpHost::serveResolve(Exchange& exchange, const QHttpServerRequest& request) {
    if (exchange.fault && exchange.fault->body) {
        send(exchange, {200, "application/dns-json", *exchange.fault->body, {}, 0});
        return;
    }
    const QUrlQuery query = request.query();
    QString name = query.queryItemValue(QStringLiteral("name")).toLower();
    // The absolute form "Files.Test." becomes "files.test", the form kept in `_resolvable`; the
    // answer gets the dot back. A name of just "." ends up empty and is answered 400.
    if (name.endsWith(u'.')) {
        name.chop(1);
    }
    if (name.isEmpty()) {
        send(exchange, {400, "text/plain", textBody(QStringLiteral("No name")), {}, 0});
        return;
    }
    const QString type = query.queryItemValue(QStringLiteral("type"));
    // A missing type counts as A, whose number in DNS is 1. A known name asked for another type,
    // say AAAA, gets status 0 without an answer record: the name exists but has no such record.
    const bool wantsA =
        type.isEmpty() || type.compare(u"A", Qt::CaseInsensitive) == 0 || type == u"1";
    const QString fqdn = name + u'.';
    // The JSON form public resolvers use: 0 with the A record, 3 (no such name) without one.
    QJsonObject answer;
    const bool known = _resolvable.contains(name);
    answer.insert(QStringLiteral("Status"), known ? 0 : 3);
    answer.insert(QStringLiteral("TC"), false);
    answer.insert(QStringLiteral("RD"), true);
    answer.insert(QStringLiteral("RA"), true);
    answer.insert(QStringLiteral("AD"), false);
    answer.insert(QStringLiteral("CD"), false);
    answer.insert(QStringLiteral("Question"), QJsonArray{QJsonObject{{QStringLiteral("name"), fqdn},
                                                                     {QStringLiteral("type"), 1}}});
    if (known && wantsA) {
        answer.insert(
            QStringLiteral("Answer"),
            QJsonArray{QJsonObject{{QStringLiteral("name"), fqdn},
                                   {QStringLiteral("type"), 1},
                                   {QStringLiteral("TTL"), 300},
                                   {QStringLiteral("data"), QStringLiteral("127.0.0.1")}}});
    }
    send(
        exchange,
        {200, "application/dns-json", QJsonDocument(answer).toJson(QJsonDocument::Compact), {}, 0});
}

void HttpHost::send(Exchange& exchange, Answer answer) {
    const HttpFault* fault = exchange.fault ? &*exchange.fault : nullptr;
    // Checked first, so a stalled request is never marked as answered. The log line shows the
    // status that would have gone out.
    if (fault && fault->stall) {
        logLine(exchange, answer.status, "stalled");
        return;
    }
    // Noted as soon as the status is settled, before a delay has run and even if the client has
    // already gone.
    _log.answered(exchange.record, answer.status);
    if (!exchange.socket) {
        return;
    }
    if (fault && fault->delay.count() > 0) {
        // The socket is the timer's context, so the call is dropped if the socket is destroyed
        // during the delay. The lambda copies the exchange and the answer because the caller's
        // objects are gone by then.
        QTimer::singleShot(fault->delay, exchange.socket.data(),
                           [this, exchange, answer] { writeAnswer(exchange, answer); });
        return;
    }
    writeAnswer(exchange, answer);
}

void HttpHost::writeAnswer(const Exchange& exchange, const Answer& answer) {
    QTcpSocket* socket = exchange.socket.data();
    if (!socket) {
        return;
    }
    const HttpFault* fault = exchange.fault ? &*exchange.fault : nullptr;
    BodyShape shape = BodyShape::contentLength;
    const char* note = nullptr;
    // The shapes exclude each other. When several are armed, the torn body wins over chunks, and
    // chunks win over the missing length.
    if (fault && fault->closeMidBody) {
        shape = BodyShape::tornMidBody;
        note = "closed mid-body";
    } else if (fault && fault->chunked) {
        shape = BodyShape::chunked;
        note = "chunked";
    } else if (fault && fault->noContentLength) {
        shape = BodyShape::untilClose;
        note = "no length";
    }
    std::unique_ptr<QIODevice> body;
    qint64 size = 0;
    if (!answer.filePath.isEmpty()) {
        auto file = std::make_unique<QFile>(answer.filePath);
        if (!file->open(QIODevice::ReadOnly)) {
            qCWarning(lcGatewaySimHttp) << "http cannot open a stored file";
            socket->abort();
            return;
        }
        // The reply writer takes ownership of the device, since sending can go on after this
        // function has returned.
        body = std::move(file);
        size = answer.fileSize;
    } else {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(answer.body);
        buffer->open(QIODevice::ReadOnly);
        body = std::move(buffer);
        size = answer.body.size();
    }
    logLine(exchange, answer.status, note);
    HttpLog* log = &_log;
    // The completion callback may run after the socket is gone; the guarded pointer is null then
    // and endPut does nothing.
    QPointer<QTcpSocket> guarded(socket);
    ReplyWriter::start(
        socket, {answer.status, answer.contentType}, std::move(body), size, shape,
        [log, guarded] { endPut(guarded.data(), *log); }, fault ? fault->bytesPerSecond : 0);
}

// The time runs from the start of handleRequest, so it includes an armed delay. It leaves out the
// sending of the body, because writeAnswer logs before it starts the writer.
void HttpHost::logLine(const Exchange& exchange, int status, const char* note) const {
    if (!_settings.logRequests) {
        return;
    }
    // The path only: the query of a file URL is its access token and stays out of the log.
    QString line = QStringLiteral("http %1 %2 -> %3 (%4 ms)")
                       .arg(exchange.method, exchange.path)
                       .arg(status)
                       .arg(exchange.timer.elapsed());
    if (note) {
        line += QStringLiteral(" [%1]").arg(QString::fromLatin1(note));
    }
    qCInfo(lcGatewaySimHttp).noquote() << line;
}

} // namespace gwsim
