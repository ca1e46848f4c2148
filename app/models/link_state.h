#pragma once

#include <QDateTime>

#include <optional>

namespace tovik {

// The chat connection as the connection widgets show it: a copy of the session's connection
// state in the display's own terms, so that the kit and the screens need nothing of the network
// layer.
enum class LinkPhase { disconnected, connecting, connected, reconnecting };

struct LinkState {
    LinkPhase phase = LinkPhase::disconnected;
    // The scheduled reconnect attempt (1 for the first); 0 outside `reconnecting`.
    int attempt = 0;
    // When the scheduled attempt fires; only while reconnecting.
    std::optional<QDateTime> nextRetryAt;

    static LinkState disconnected() { return {}; }
    static LinkState connecting() { return {LinkPhase::connecting}; }
    static LinkState connected() { return {LinkPhase::connected}; }
    static LinkState reconnecting(int attempt, QDateTime at) {
        return {LinkPhase::reconnecting, attempt, std::move(at)};
    }

    friend bool operator==(const LinkState&, const LinkState&) = default;
};

} // namespace tovik
