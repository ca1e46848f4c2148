#pragma once

#include "app/models/link_state_source.h"
#include "vexo/src/core/emitter.h"

#include <memory>

namespace tovik {

// The home screen without its widgets: whether it has a connection status at all (only with a
// source of the session's connection), the connection's state, and whether the status shows in
// place of the title (while the connection is not up). It follows the connection of the current
// account graph across logouts and notifies when the graph is replaced or its connection's state
// changes.
class HomeViewModel final : public vexo::Emitter {
public:
    // `connection` may be null: then there is no status.
    explicit HomeViewModel(std::unique_ptr<ConnectionStatusSource> connection);
    ~HomeViewModel() override;

    bool hasStatus() const { return _connection != nullptr; }
    LinkState linkState() const;
    bool statusShown() const;

    // Attempts the scheduled reconnection at once.
    void reconnectNow();

private:
    std::unique_ptr<ConnectionStatusSource> _connection;
};

} // namespace tovik
