/*
 * Talks to the gateway over a blocking socket, without an event loop or a thread of its own.
 * `pump` does all the reading: it collects bytes, cuts them into frames and files responses by
 * sequence number and notifications in a queue. The waiting methods look through what is already
 * filed before they pump for more, so frames may arrive in any order. Nothing is filed between
 * calls, so `queuedNotifications` and `arrivals` show just what earlier waits took in.
 */
#include "tests/tools/gateway-sim/raw_client.h"

#include "tests/tools/gateway-sim/loopback_socket.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>

namespace gwsim::test {

RawClient::RawClient(std::unique_ptr<QTcpSocket> socket) : _socket(std::move(socket)) {}

RawClient::~RawClient() = default;

std::unique_ptr<RawClient> RawClient::overTcp(quint16 port) {
    // The constructor is private, which `std::make_unique` could not reach.
    return std::unique_ptr<RawClient>(new RawClient(connectPlain(port)));
}

std::unique_ptr<RawClient> RawClient::overTls(quint16 port, const QByteArray& caPem,
                                              const QString& peerName) {
    return std::unique_ptr<RawClient>(new RawClient(connectTls(port, caPem, peerName)));
}

std::uint32_t RawClient::send(std::uint16_t command, const QByteArray& payload) {
    const std::uint32_t seq = _nextSeq++;
    sendRaw(packFrame({WireFrame::request, command, seq, payload}));
    return seq;
}

void RawClient::sendRaw(const QByteArray& bytes) {
    _socket->write(bytes);
    // No event loop runs here to send the buffered bytes later.
    _socket->flush();
}

bool RawClient::pump(int timeoutMs) {
    if (_closed) {
        return false;
    }
    // Waiting is for new data only, so bytes that are already buffered must be taken first or the
    // wait could run out beside them.
    if (_socket->bytesAvailable() == 0 && !_socket->waitForReadyRead(timeoutMs)) {
        // Tells a closed link from a mere time-out; after the latter the caller may pump again.
        if (_socket->state() != QAbstractSocket::ConnectedState) {
            _closed = true;
        }
        return false;
    }
    _buffer.append(_socket->readAll());
    // An incomplete frame stays in `_buffer` until a later read brings the rest.
    for (WireFrame& frame : cutFrames(_buffer)) {
        // Noted before the frame is moved away, and for all types, including those that are filed
        // nowhere.
        _arrivals.emplace_back(frame.type, frame.code);
        if (frame.type == WireFrame::response) {
            _responses[frame.seq] = std::move(frame);
        } else if (frame.type == WireFrame::notification) {
            _notifications.push_back(std::move(frame));
        }
    }
    return true;
}

std::optional<WireFrame> RawClient::awaitResponse(std::uint32_t seq, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        if (auto it = _responses.find(seq); it != _responses.end()) {
            WireFrame frame = std::move(it->second);
            // A response is handed out once; waiting for the same `seq` again would time out.
            _responses.erase(it);
            return frame;
        }
        // The limit covers the whole wait, so unrelated frames can't stretch it: after 1200 of
        // 5000 ms, 3800 remain.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || (!pump(static_cast<int>(left)) && _closed)) {
            return std::nullopt;
        }
    }
}

WireFrame RawClient::call(std::uint16_t command, const google::protobuf::MessageLite& body) {
    const auto response = awaitResponse(send(command, body));
    if (!response) {
        throw std::runtime_error("no response to command " + std::to_string(command));
    }
    return *response;
}

std::string RawClient::errorText(const WireFrame& frame) {
    wire::SystemErrorData error;
    error.ParseFromArray(frame.payload.constData(), static_cast<int>(frame.payload.size()));
    return error.message();
}

std::optional<WireFrame> RawClient::awaitNotification(std::uint16_t id, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        // Takes the oldest match and leaves other notifications queued in their order, so a test
        // may await them in another order than they came.
        auto it = std::find_if(_notifications.begin(), _notifications.end(),
                               [id](const WireFrame& frame) { return frame.code == id; });
        if (it != _notifications.end()) {
            WireFrame frame = std::move(*it);
            _notifications.erase(it);
            return frame;
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || (!pump(static_cast<int>(left)) && _closed)) {
            return std::nullopt;
        }
    }
}

void RawClient::drainNotifications(int ms) {
    QElapsedTimer timer;
    timer.start();
    // A successful read doesn't end the loop, so this lasts about `ms` even when frames keep
    // coming; a closed link ends it early. Responses stay filed.
    while (timer.elapsed() < ms && pump(static_cast<int>(ms - timer.elapsed()))) {
    }
    _notifications.clear();
}

int RawClient::queuedNotifications(std::uint16_t id) const {
    return static_cast<int>(
        std::count_if(_notifications.begin(), _notifications.end(),
                      [id](const WireFrame& frame) { return frame.code == id; }));
}

bool RawClient::awaitClosed(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!_closed && timer.elapsed() < timeoutMs) {
        if (_socket->state() != QAbstractSocket::ConnectedState) {
            _closed = true;
            break;
        }
        // Time may run out between the loop's check and this line, and Qt takes a wait of -1 as
        // endless, hence at least 1 ms.
        pump(static_cast<int>(std::max<qint64>(1, timeoutMs - timer.elapsed())));
    }
    return _closed;
}

void RawClient::connectGreeting() {
    wire::ConnectReq connect;
    auto* device = connect.mutable_device_info();
    device->set_platform(wire::PLATFORM_MACOS);
    device->set_app_version("2.0.2");
    device->set_build_number(44);
    device->set_device_model("macos");
    connect.set_server_config_version(0);
    ok<wire::ConnectResp>(11, connect);
}

int RawClient::signIn(const QString& username, const QString& password) {
    // Each step goes through `ok`, so a refusal throws and the later steps are not sent. AUTH
    // needs the uid and the token from the login answer, which fixes the order.
    connectGreeting();
    wire::LoginReq login;
    login.set_username(username.toStdString());
    login.set_password(password.toStdString());
    const auto loggedIn = ok<wire::LoginResp>(22, login);
    _token = loggedIn.token();
    wire::AuthReq auth;
    auth.set_uid(loggedIn.user().uid());
    auth.set_token(_token);
    ok<wire::AuthResp>(13, auth);
    return loggedIn.user().uid();
}

} // namespace gwsim::test
