#pragma once

#include "tools/gateway-sim/proto/gateway.pb.h"
#include "tools/gateway-sim/src/framing.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QTcpSocket;

namespace gwsim::test {

// A bare client of the gateway protocol for the simulator's own tests: frames from the project's
// codec, bodies from libprotobuf, and blocking waits (the simulator runs on its own thread).
class RawClient {
public:
    static std::unique_ptr<RawClient> overTcp(quint16 port);
    // Verifies the server against `caPem` and the name `peerName`; throws when TLS fails.
    static std::unique_ptr<RawClient> overTls(quint16 port, const QByteArray& caPem,
                                              const QString& peerName);
    ~RawClient();

    std::uint32_t send(std::uint16_t command, const QByteArray& payload);
    std::uint32_t send(std::uint16_t command, const google::protobuf::MessageLite& body) {
        return send(command, QByteArray::fromStdString(body.SerializeAsString()));
    }
    void sendRaw(const QByteArray& bytes);

    // The response to `seq`, or nothing when none came within `timeoutMs`. Notifications that
    // arrive meanwhile are kept for awaitNotification.
    std::optional<WireFrame> awaitResponse(std::uint32_t seq, int timeoutMs = 5000);
    // Sends and waits; throws when no response comes.
    WireFrame call(std::uint16_t command, const google::protobuf::MessageLite& body);
    // Sends, expects status 0 and decodes the response body.
    template <typename Response>
    Response ok(std::uint16_t command, const google::protobuf::MessageLite& body) {
        const WireFrame frame = call(command, body);
        if (frame.code != 0) {
            throw std::runtime_error("command " + std::to_string(command) + " answered " +
                                     std::to_string(frame.code) + ": " + errorText(frame));
        }
        Response response;
        if (!response.ParseFromArray(frame.payload.constData(),
                                     static_cast<int>(frame.payload.size()))) {
            throw std::runtime_error("undecodable response");
        }
        return response;
    }
    static std::string errorText(const WireFrame& frame);

    // Takes the first notification `id` (queued or arriving within `timeoutMs`).
    std::optional<WireFrame> awaitNotification(std::uint16_t id, int timeoutMs = 5000);
    template <typename Record> Record notification(std::uint16_t id, int timeoutMs = 5000) {
        const auto frame = awaitNotification(id, timeoutMs);
        if (!frame) {
            throw std::runtime_error("no notification " + std::to_string(id));
        }
        Record record;
        record.ParseFromArray(frame->payload.constData(), static_cast<int>(frame->payload.size()));
        return record;
    }
    // Reads for `ms` and forgets every notification that came.
    void drainNotifications(int ms = 50);
    int queuedNotifications(std::uint16_t id) const;

    // True once the server closed the link (within `timeoutMs`).
    bool awaitClosed(int timeoutMs = 5000);
    // (type, code) of every frame in the order it arrived.
    const std::vector<std::pair<int, std::uint16_t>>& arrivals() const { return _arrivals; }
    // Bytes that arrived but never made a whole frame.
    qsizetype leftoverBytes() const { return _buffer.size(); }

    // CONNECT, then LOGIN and AUTH with the returned token; returns the signed-in uid.
    void connectGreeting();
    int signIn(const QString& username, const QString& password);
    const std::string& token() const { return _token; }

private:
    explicit RawClient(std::unique_ptr<QTcpSocket> socket);
    // Reads what arrives within `timeoutMs`; false on time-out or a closed link.
    bool pump(int timeoutMs);

    std::unique_ptr<QTcpSocket> _socket;
    QByteArray _buffer;
    std::uint32_t _nextSeq = 1;
    std::map<std::uint32_t, WireFrame> _responses;
    std::deque<WireFrame> _notifications;
    bool _closed = false;
    std::string _token;
    std::vector<std::pair<int, std::uint16_t>> _arrivals;
};

} // namespace gwsim::test
