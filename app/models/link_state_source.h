#pragma once

#include "app/models/link_state.h"
#include "vexo/src/core/emitter.h"

namespace tovik {

// What the connection widgets read of the session: the connection of the account graph that is
// current now. After a logout the next graph's connection is read on the session's next
// notification.
class ConnectionStatusSource {
public:
    virtual ~ConnectionStatusSource() = default;

    // Notifies when the current account graph is replaced or has changed.
    virtual vexo::Emitter& session() = 0;
    // The current graph's connection state and its number of requests in flight.
    virtual vexo::ValueEmitter<LinkState>& connectionState() = 0;
    virtual vexo::ValueEmitter<int>& inFlight() = 0;
    // Whether the current graph's session handshake has completed on the open link.
    virtual bool handshakeDone() const = 0;
    // Attempts the scheduled reconnection at once (only while reconnecting).
    virtual void reconnectNow() = 0;
};

} // namespace tovik
