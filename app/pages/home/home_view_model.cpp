#include "app/pages/home/home_view_model.h"

#include "app/pages/home/home_session.h"

namespace tovik {

HomeViewModel::HomeViewModel(std::unique_ptr<ConnectionStatusSource> connection,
                             HomeSession* session)
    : _connection(std::move(connection)), _session(session) {
    if (_session) {
        addDispose(vexo::subscribe(_session->changes(), [this] { sessionChanged(); }));
        sessionChanged();
    }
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

void HomeViewModel::selectTab(int tab) {
    if (tab != _tab && tab >= chats && tab <= settings) {
        _tab = tab;
        notifyListeners();
    }
}

void HomeViewModel::sessionChanged() {
    int unread = 0;
    for (const ListedDialog& dialog : _session->listedDialogs()) {
        unread += dialog.unread > 0 ? 1 : 0;
    }
    bool changed = unread != _unreadDialogs;
    _unreadDialogs = unread;
    if (!_session->ownUser() && _tab != chats) {
        _tab = chats; // after a logout the home opens on the chats again
        changed = true;
    }
    if (changed) {
        notifyListeners();
    }
}

} // namespace tovik
