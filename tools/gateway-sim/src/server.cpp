/*
 * Ties the simulator's parts together: it accepts plain and TLS connections, wraps each socket in
 * a Link and passes its request frames to the Service. The outcome comes back as a response,
 * pushes for other links and a list of ended sessions. The list of links, with the identity each
 * one carries, is the shared state that decides who gets a push and who counts as online. Fault
 * scripts can delay, refuse, withhold or cut off an answer on the way. Call listen() after
 * construction to open the ports.
 */
#include "tools/gateway-sim/src/server.h"

#include "tools/gateway-sim/src/link.h"
#include "tools/gateway-sim/src/password_hasher.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcGatewaySim, "tovik.gateway-sim")

namespace gwsim {

namespace {

constexpr std::uint16_t kHeartbeat = 12;
// Sent as a notification to the links of a session that has ended.
constexpr std::uint16_t kLogout = 11;

// A steady clock, so a change of the system time cannot distort the logged latencies.
qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray errorPayload(const char* message) {
    wire::SystemErrorData error;
    error.set_message(message);
    const std::string bytes = error.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool reaches(const Push& push, const LinkIdentity& identity) {
    // The narrowest address wins: a push that names a connection goes there only, even if it also
    // has a session or a user. Uid 0 means nobody is logged in and never matches, so a push
    // without any address reaches no link.
    if (!push.connectionId.isEmpty()) {
        return push.connectionId == identity.connectionId;
    }
    if (!push.sessionId.isEmpty()) {
        return push.sessionId == identity.sessionId;
    }
    return push.uid != 0 && push.uid == identity.uid;
}

} // namespace

Server::Server(ServerSettings settings, const TlsIdentity* tls, TestHooks hooks)
    : _settings(std::move(settings))
    , _faults(hooks.faults)
    , _counter(hooks.counter)
    , _echoBeforeResponse(hooks.echoBeforeResponse) {
    // The order matters: the file store uses the database, and the service and the HTTP host use
    // what is made before them.
    _db = std::make_unique<Database>(_settings.databasePath);
    _files = std::make_unique<FileStore>(*_db, _settings.files);
    // The service learns through this callback whether a user is online, which means having at
    // least one link.
    _service = std::make_unique<Service>(*_db, *_files, _settings.service,
                                         [this](int uid) { return authenticatedLinks(uid) > 0; });
    _config = std::make_unique<ConfigEndpoint>(_settings.configKey, _settings.configIv);
    _config->setConfig(_settings.serverConfig);
    _config->setForm(_settings.configAnswerForm);
    _http = std::make_unique<HttpHost>(_settings.http, tls, *_files, *_config, hooks.httpFaults,
                                       hooks.httpLog);
    QObject::connect(&_tcp, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = _tcp.nextPendingConnection()) {
            adopt(socket);
        }
    });
    if (tls && _settings.tlsPort) {
        _tls.setSslConfiguration(tls->serverConfiguration());
        _tlsEnabled = true;
        QObject::connect(&_tls, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = _tls.nextPendingConnection()) {
                adopt(socket);
            }
        });
    }
}

Server::~Server() {
    // The HTTP host goes first, while the files and settings it refers to still exist.
    _http.reset();
    for (Link* link : _links) {
        // Disconnected before the abort, or the closed signal could run forget(), which would
        // change the list during this loop and schedule a second deletion.
        QObject::disconnect(link, nullptr, this, nullptr);
        link->abort();
        delete link;
    }
    _links.clear();
}

void Server::listen() {
    // Loopback only: the simulator never serves anything beyond this machine.
    if (_settings.tcpPort && !_tcp.listen(QHostAddress::LocalHost, *_settings.tcpPort)) {
        throw std::runtime_error(
            "cannot listen on 127.0.0.1:" + std::to_string(*_settings.tcpPort) + ": " +
            _tcp.errorString().toStdString());
    }
    if (_tlsEnabled && !_tls.listen(QHostAddress::LocalHost, *_settings.tlsPort)) {
        throw std::runtime_error(
            "cannot listen (TLS) on 127.0.0.1:" + std::to_string(*_settings.tlsPort) + ": " +
            _tls.errorString().toStdString());
    }
    // The file address is worked out last because it may need the port that the HTTP host has just
    // opened.
    _http->open();
    _files->setBaseUrl(fileBaseUrl());
}

QString Server::fileBaseUrl() const {
    if (!_settings.fileBaseUrl.isEmpty()) {
        return _settings.fileBaseUrl;
    }
    const quint16 port = _settings.plainFileUrls ? httpPort() : httpsPort();
    if (port == 0) {
        throw std::runtime_error(_settings.plainFileUrls
                                     ? "plain file URLs need the HTTP listener"
                                     : "file URLs need the HTTPS listener (or plain file URLs)");
    }
    return QStringLiteral("%1://%2:%3/files")
        .arg(_settings.plainFileUrls ? QStringLiteral("http") : QStringLiteral("https"),
             _settings.fileHostName)
        .arg(port);
}

quint16 Server::tcpPort() const {
    // The port really in use, which differs from the setting when that was 0 and the system chose
    // one.
    return _tcp.isListening() ? _tcp.serverPort() : 0;
}

quint16 Server::tlsPort() const {
    return _tls.isListening() ? _tls.serverPort() : 0;
}

void Server::adopt(QTcpSocket* socket) {
    auto* link = new Link(socket, PasswordHasher::randomHex(8), _nextLinkNumber++, this);
    // Listed before its signals are connected, so that forget() can find it whenever it closes.
    _links.push_back(link);
    QObject::connect(link, &Link::requestReceived, this, &Server::onRequest);
    QObject::connect(link, &Link::closed, this, &Server::forget);
    if (_settings.logRequests) {
        qCInfo(lcGatewaySim).noquote() << QStringLiteral("link #%1 opened (%2)")
                                              .arg(link->number())
                                              .arg(link->isTls() ? "tls" : "tcp");
    }
}

void Server::forget(Link* link) {
    auto it = std::find(_links.begin(), _links.end(), link);
    // A link that is no longer listed was handled before, so a repeated signal does nothing.
    if (it == _links.end()) {
        return;
    }
    _links.erase(it);
    if (_settings.logRequests) {
        qCInfo(lcGatewaySim).noquote() << QStringLiteral("link #%1 closed").arg(link->number());
    }
    // This runs inside the link's own signal, so deleting it at once would destroy an object still
    // in use.
    link->deleteLater();
}

void Server::onRequest(Link* link, const WireFrame& frame) {
    _counter.count(frame.code);
    const qint64 startedAt = monotonicNs();
    // Decided before a fault script is fetched, so an ignored heartbeat does not take one. It has
    // still been counted above.
    if (frame.code == kHeartbeat && !_faults.answersHeartbeats()) {
        log(link, frame, 0, startedAt, "heartbeat ignored");
        return;
    }
    const std::optional<FaultScript> script = _faults.take(frame.code);
    if (script && script->dropLink) {
        log(link, frame, 0, startedAt, "link dropped");
        link->abort();
        return;
    }
    if (script && script->delay.count() > 0) {
        // Only this request waits; later ones on the same link may overtake it. The link can be
        // gone when the timer fires, hence the guarded pointer, and the frame is copied because
        // the reference will not last.
        QTimer::singleShot(script->delay, this,
                           [this, guarded = QPointer<Link>(link), frame, script, startedAt] {
                               if (guarded) {
                                   answer(guarded, frame, script, startedAt);
                               }
                           });
        return;
    }
    answer(link, frame, script, startedAt);
}

void Server::answer(Link* link, const WireFrame& request, const std::optional<FaultScript>& script,
                    qint64 startedAtNs) {
    Outcome outcome;
    // A scripted status replaces the service entirely: the command does not run, and there are no
    // pushes or ended sessions.
    if (script && script->status) {
        outcome.status = *script->status;
        outcome.payload = errorPayload("Refused by the test");
    } else {
        outcome = _service->handle(link->identity(), request.code, request.payload);
    }
    // The response repeats the request's sequence number so the client can match them;
    // notifications carry 0.
    const WireFrame response{WireFrame::response, outcome.status, request.seq, outcome.payload};
    // Read once, so that a switch during this call cannot send the pushes twice or not at all.
    const bool echoFirst = _echoBeforeResponse.load();
    QPointer<Link> guarded(link);
    if (echoFirst) {
        deliver(outcome.pushes);
    }
    const char* note = nullptr;
    if (guarded) {
        // The command has already run and its pushes still go out, so the client sees a lost reply
        // to work that was done.
        if (script && script->noAnswer) {
            note = "answer withheld";
        } else if (script && script->closeMidFrame) {
            note = "closed mid-frame";
            guarded->sendTornAndClose(response);
        } else {
            guarded->send(response);
        }
    }
    if (!echoFirst) {
        deliver(outcome.pushes);
    }
    // Comes after response and pushes, because it clears the identity by which a push finds its
    // link.
    endSessions(outcome.endedSessions);
    log(link, request, outcome.status, startedAtNs, note);
}

void Server::deliver(const std::vector<Push>& pushes) {
    for (const Push& push : pushes) {
        const WireFrame frame{WireFrame::notification, push.notification, 0, push.payload};
        // Loops over a copy, since a failed send may close a link and make forget() erase it from
        // the list.
        for (Link* link : std::vector<Link*>(_links)) {
            if (reaches(push, link->identity())) {
                link->send(frame);
            }
        }
    }
}

void Server::endSessions(const std::vector<QString>& sessions) {
    for (const QString& session : sessions) {
        for (Link* link : std::vector<Link*>(_links)) {
            if (link->identity().sessionId == session) {
                // The notice goes out before the identity is cleared. The connection itself stays
                // open, now without a user.
                link->send({WireFrame::notification, kLogout, 0, {}});
                link->identity().uid = 0;
                link->identity().sessionId.clear();
            }
        }
    }
}

void Server::dropLinks() {
    // A copy again, as aborting a link can remove it from the list.
    for (Link* link : std::vector<Link*>(_links)) {
        link->abort();
    }
}

int Server::authenticatedLinks(int uid) const {
    return static_cast<int>(std::count_if(_links.begin(), _links.end(), [uid](Link* link) {
        // A user with two connected devices counts as 2; uid 0 always gives 0.
        return uid != 0 && link->identity().uid == uid;
    }));
}

void Server::pushToUser(int uid, std::uint16_t notification, const QByteArray& payload) {
    Push push;
    // With only the uid set, every link of that user gets the notification.
    push.uid = uid;
    push.notification = notification;
    push.payload = payload;
    deliver({push});
}

void Server::log(const Link* link, const WireFrame& request, std::uint16_t status,
                 qint64 startedAtNs, const char* note) const {
    if (!_settings.logRequests) {
        return;
    }
    // Command, outcome and timing only: never a payload, so never a password or a token.
    const double latencyMs = static_cast<double>(monotonicNs() - startedAtNs) / 1e6;
    // The uid is read now, after handling, so a request that ended its own session is logged with
    // uid 0. The latency includes any scripted delay.
    QString line = QStringLiteral("#%1 uid=%2 %3(%4) seq=%5 status=%6 latency=%7ms")
                       .arg(link ? link->number() : 0)
                       .arg(link ? link->identity().uid : 0)
                       .arg(QString::fromLatin1(Service::commandName(request.code)))
                       .arg(request.code)
                       .arg(request.seq)
                       .arg(status)
                       .arg(latencyMs, 0, 'f', 2);
    if (note) {
        line += QStringLiteral(" [%1]").arg(QString::fromLatin1(note));
    }
    qCInfo(lcGatewaySim).noquote() << line;
}

} // namespace gwsim
