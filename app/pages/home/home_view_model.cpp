#include "app/pages/home/home_view_model.h"

namespace tovik {

HomeViewModel::HomeViewModel(std::unique_ptr<ConnectionStatusSource> connection)
    : _connection(std::move(connection)) {
    if (!_connection) {
        return;
    }
    addDispose(vexo::follow(
        _connection->session(),
        [this] { return std::vector<vexo::Emitter*>{&_connection->connectionState()}; },
        [this] { notifyListeners(); }));
}

HomeViewModel::~HomeViewModel() {
    dispose();
}

LinkState HomeViewModel::linkState() const {
    return _connection ? _connection->connectionState().value() : LinkState::disconnected();
}

bool HomeViewModel::statusShown() const {
    return _connection && linkState().phase != LinkPhase::connected;
}

void HomeViewModel::reconnectNow() {
    if (_connection) {
        _connection->reconnectNow();
    }
}

} // namespace tovik
