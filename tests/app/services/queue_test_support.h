#pragma once

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/services/pending_edit_manager.h"
#include "app/services/pending_message_manager.h"
#include "app/shell/account_wiring.h"
#include "tests/app/core/session/session_test_support.h"

#include <QHash>

#include <vector>

namespace tovik::test {

// The send states a message went through, as listeners of the queue see them: its live state
// and its stored one at every notification, each change once. None stands for "not live" or
// "no row".
class StateTrail {
public:
    struct Step {
        std::optional<PendingSendState> live;
        std::optional<PendingSendState> stored; // the row's state; none also when no row
        bool row = false;
        friend bool operator==(const Step&, const Step&) = default;
    };

    StateTrail(PendingMessageManager& queue, db::LocalDb& db, QString dialogId, QString cid);
    ~StateTrail();

    const std::vector<Step>& steps() const { return _steps; }
    std::vector<std::optional<PendingSendState>> live() const;
    std::vector<PendingSendState> stored() const;
    // Whether the message was on the wire while its row said parked: a restart then would
    // send it again by itself.
    bool resentAfterRestartWhileOnTheWire() const;

private:
    void record();

    PendingMessageManager& _queue;
    db::LocalDb& _db;
    QString _dialogId;
    QString _cid;
    vexo::ListenerId _listener{};
    std::vector<Step> _steps;
};

// Alice signed in with the production account services against the simulator.
class QueueTest : public SessionTest {
protected:
    static constexpr std::uint16_t kConnect = 11;
    static constexpr std::uint16_t kAuth = 13;
    static constexpr std::uint16_t kSendMessage = 91;

    void SetUp() override;

    static void wire(AccountSession& graph) { wireAccountServices(graph); }
    PendingMessageManager& queue() { return graph().services().get<PendingMessageManager>(); }
    PendingEditManager& edits() { return graph().services().get<PendingEditManager>(); }
    DialogServices& services() { return graph().dialogServices(); }
    DialogBloc& bloc(const QString& dialogId) { return services().dialogs.blocFor(dialogId); }
    QString directDialog();
    // Two different dialogs of alice's list.
    std::pair<QString, QString> twoDialogs();

    // Enqueues a text under its own client id and returns that id.
    QString enqueue(const QString& dialogId, const QString& text);
    static QString freshCid() { return newClientMessageId(); }
    std::optional<PendingMessage> row(const QString& dialogId, const QString& cid);
    // The held messages of the dialog with that client id.
    std::vector<proto::Message> held(const QString& dialogId, const QString& cid);
    // The dialog's record in the account database.
    std::optional<proto::Dialog> storedDialog(const QString& dialogId);
    // The service stored it, the queue forgot it and exactly one copy is held.
    bool finalised(const QString& dialogId, const QString& cid);
    // Waits until the link went down.
    void waitForLinkDown();
    // Waits for `done` while the link may be down, reconnecting at once whenever a reconnect is
    // due, as the user's "reconnect now" does: these cases are about the queue across
    // reconnects, not the back-off, which ConnectionTest covers.
    bool waitReconnecting(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));
};

QString textOf(const proto::Message& message);

} // namespace tovik::test
