#pragma once

#include "tools/gateway-sim/src/framing.h"
#include "tools/gateway-sim/src/service.h"

#include <QObject>
#include <QPointer>

class QTcpSocket;

namespace gwsim {

// One accepted connection: cuts the incoming bytes into frames and writes frames back.
class Link : public QObject {
    Q_OBJECT

public:
    // Takes ownership of `socket`.
    Link(QTcpSocket* socket, QString connectionId, int number, QObject* parent);

    LinkIdentity& identity() { return _identity; }
    const LinkIdentity& identity() const { return _identity; }
    int number() const { return _number; }
    bool isTls() const;

    void send(const WireFrame& frame);
    // Writes the first half of `frame` and closes the link, leaving the peer with a torn frame.
    void sendTornAndClose(const WireFrame& frame);
    // Closes after what was written has gone out.
    void close();
    // Drops the connection at once.
    void abort();

Q_SIGNALS:
    void requestReceived(gwsim::Link* link, const gwsim::WireFrame& frame);
    void closed(gwsim::Link* link);

private:
    void readIncoming();
    void markClosed();

    QPointer<QTcpSocket> _socket;
    QByteArray _buffer;
    LinkIdentity _identity;
    int _number;
    bool _closing = false;
    bool _closed = false;
};

} // namespace gwsim
