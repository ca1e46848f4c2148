#pragma once

#include "app/core/push/push_host.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/emitter.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace proto {
class KnownPeople;
class Message;
} // namespace proto

namespace vexo {
class XNotifications;
}

namespace tovik {

class AccountSession;
class AppLocalizations;
class DialogServices;

// Tells the user of every message another user sends while the client runs: an in-app banner
// while the window has focus (unless the user is looking at that chat), a system notification
// while it has not. A system notification follows its message: an edit updates it, a deletion
// withdraws it. Tapping either opens the chat at the message; do-not-disturb keeps the system
// notifications silent.
//
// It hooks itself in behind the dispatch of the account's MessageCreated notifications, so the
// dialog list and the message lists already hold each message when it decides.
class MessageNotifier final : public vexo::HasWeak {
public:
    struct Environment {
        PushHost& host;
        // Whether the application window has the focus.
        vexo::ValueEmitter<bool>& focused;
        vexo::XNotifications& notifications;
        // The account's groups and users, for names, avatars and bot marks.
        const proto::KnownPeople& people;
        // The account's do-not-disturb switch.
        std::function<bool()> doNotDisturb;
        // The interface language the texts are made in.
        std::function<const AppLocalizations&()> language;
    };

    // How many system notifications it remembers to update or withdraw.
    static constexpr std::size_t kRememberedNotifications = 200;

    // `account` must be bound, with its dialog services wired and their notifications plugged in.
    MessageNotifier(AccountSession& account, Environment environment);
    ~MessageNotifier();
    MessageNotifier(const MessageNotifier&) = delete;
    MessageNotifier& operator=(const MessageNotifier&) = delete;

    // The item a banner would show for `message`; nothing when there is nothing to announce.
    std::optional<InAppNotificationItem> itemFor(const proto::Message& message);

private:
    struct Posted {
        QString id;
        QString dialogId;
        QString title;
    };

    void onMessage(const proto::Message& message);
    void announce(const proto::Message& message);
    void followEdit(const proto::Message& edit);
    void followDeletion(const proto::Message& deletion);
    void onTap(const QMap<QString, QString>& data);
    void remember(Posted posted);
    void forget(const QString& id);
    const Posted* posted(const QString& id) const;
    DialogServices* dialogs() const;

    AccountSession& _account;
    Environment _environment;
    std::deque<Posted> _posted;
    vexo::Dispose _bag;
};

} // namespace tovik
