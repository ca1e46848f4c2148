#pragma once

#include "app/models/link_state_source.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/emitter.h"

#include <memory>

namespace tovik {

class HomeSession;

// The home screen without its widgets: the current tab (Chats, Contacts, Settings), the number
// of dialogs with unread messages for the Chats badge, whether it has a connection status at
// all (only with a source of the session's connection), the connection's state, and whether the
// status shows in place of the title (while the connection is not up). It follows the connection
// of the current account graph across logouts and notifies when the graph is replaced, its
// connection's state changes, the tab changes or the unread count changes.
class HomeViewModel final : public vexo::Emitter {
public:
    enum Tab { chats = 0, contacts = 1, settings = 2 };

    // `connection` may be null: then there is no status. `session` may be null: then there is
    // no account to count.
    explicit HomeViewModel(std::unique_ptr<ConnectionStatusSource> connection,
                           HomeSession* session = nullptr);
    ~HomeViewModel() override;

    bool hasStatus() const { return _connection != nullptr; }
    LinkState linkState() const;
    bool statusShown() const;

    // Attempts the scheduled reconnection at once.
    void reconnectNow();

    int tab() const { return _tab; }
    void selectTab(int tab);
    // Dialogs whose unread count is above 0.
    int unreadDialogs() const { return _unreadDialogs; }
    // Whether the signed-in user left (a logout): the tab goes back to Chats.
    void sessionChanged();

private:
    std::unique_ptr<ConnectionStatusSource> _connection;
    HomeSession* _session;
    int _tab = chats;
    int _unreadDialogs = 0;
};

} // namespace tovik
