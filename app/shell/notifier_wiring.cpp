/*
 * Builds an account graph's push service and message notifier and leaves both in the graph's
 * service bag. The notifier reaches the rest of the program through two small adapters: one
 * answers user and group lookups from the account's services, the other turns banner and chat
 * requests into calls on the application's banners. Both adapters work on references, so the user
 * and groups services must be in the bag before the wiring runs.
 */
#include "app/shell/notifier_wiring.h"

#include "app/core/groups/groups_service.h"
#include "app/core/prefs/notification_prefs.h"
#include "app/core/prefs/preferences_service.h"
#include "app/core/push/message_notifier.h"
#include "app/core/push/push_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"
#include "app/l10n/current_l10n.h"
#include "app/shell/app.h"
#include "app/shell/push_banners.h"
#include "vexo/src/core/detach.h"

namespace tovik {
namespace {

// The account's users and groups as the notifier looks them up.
class AccountKnownPeople final : public proto::KnownPeople {
public:
    AccountKnownPeople(const UserService& users, const GroupsService& groups)
        : _users(users), _groups(groups) {}

    const proto::Group* knownGroup(std::int64_t gid) const override { return _groups.group(gid); }
    const proto::User* knownUser(std::int64_t uid) const override { return _users.user(uid); }

private:
    const UserService& _users;
    const GroupsService& _groups;
};

// The application shell as one graph's notifier reaches it. Without an application object
// (tests of the services alone) there are no banners and no chats to open.
class GraphPushHost final : public PushHost {
public:
    explicit GraphPushHost(AccountSession& graph) : _graph(graph) {}

    std::optional<std::int64_t> selfUid() const override {
        // A gone graph and a graph with nobody signed in give the same answer. The gone test comes
        // first, so the sign-in state of a gone graph is not read.
        if (_graph.gone() || !_graph.auth().user()) {
            return std::nullopt;
        }
        return _graph.auth().user()->uid();
    }

    std::optional<QString> topChatDialogId() const override {
        App* app = appOrNull();
        // The conditional produces a std::function by value, and the reference keeps that copy
        // alive until the return. It is empty without an application or before the callback is
        // set, and calling an empty std::function throws, hence the test on the next line.
        const auto& top = app ? app->pushBanners().topChatDialogId : nullptr;
        return top ? top() : std::nullopt;
    }

    void showBanner(InAppNotificationItem item) override {
        // A graph that is no longer the current one may still have a message in hand; its banner
        // is dropped here so that it does not appear over another account.
        if (App* app = appOrNull(); app && _graph.current()) {
            app->pushBanners().showPushBanner(std::move(item));
        }
    }

    void openChatById(const QString& dialogId, std::optional<std::int64_t> messageId) override {
        if (App* app = appOrNull(); app && _graph.current()) {
            app->pushBanners().openChatById(dialogId, messageId);
        }
    }

private:
    AccountSession& _graph;
};

// Everything the graph's notifier uses, kept together for the graph's life.
class AccountNotifications {
public:
    AccountNotifications(AccountSession& graph, vexo::XNotifications& notifications)
        : _people(graph.services().get<UserService>(), graph.services().get<GroupsService>())
        , _host(graph)
        , _notifier(graph, MessageNotifier::Environment{
                               .host = _host,
                               .focused = graph.appFocused(),
                               .notifications = notifications,
                               .people = _people,
                               .doNotDisturb =
                                   [&graph] {
                                       // The service is looked up on each call, so a changed
                                       // setting counts from the next question on. Without a
                                       // preferences service the answer is false.
                                       const auto* prefs =
                                           graph.services().find<PreferencesService>();
                                       return prefs && doNotDisturbOn(*prefs);
                                   },
                               .language = []() -> const AppLocalizations& { return l10n(); },
                           }) {}

private:
    // The notifier is built with references to the two members above it, so it must stay declared
    // last: members are built in this order and destroyed in reverse.
    AccountKnownPeople _people;
    GraphPushHost _host;
    MessageNotifier _notifier;
};

} // namespace

void wireMessageNotifications(AccountSession& graph, vexo::XNotifications& notifications) {
    auto& push = graph.services().adopt(std::make_unique<PushService>(graph));
    // The hooks keep a reference to the service the bag owns. Logout returns the unregistering
    // task to its caller, while release disposes at once.
    graph.hooks().logout.push_back([&push] { return push.unregisterDevice(); });
    graph.hooks().release.push_back([&push] { push.dispose(); });
    vexo::detach(push.start());

    graph.services().adopt(std::make_unique<AccountNotifications>(graph, notifications));
}

} // namespace tovik
