/*
 * Backs the people and group screens with an account object and with callbacks into the
 * application. The account object holds on to the graph that was current when it was made: lookups
 * read that graph's services and fall back to empty answers, while requests go through its
 * services or its client. Member changes wait for the server's answer, then update the member
 * cache and the database, then rebuild the graph. The contexts make a new account object on each
 * request, so a screen made after an account switch works on the new graph.
 */
#include "app/shell/people_pages_wiring.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"
#include "app/l10n/current_l10n.h"
#include "app/net/client.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/shell/app.h"
#include "app/shell/app_router.h"
#include "app/shell/app_screen_contexts.h"
#include "app/shell/avatar_pick.h"
#include "app/widgets/toast.h"
#include "shared/proto/messages/group_service.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/files/x_files.h"
#include "vexo/src/navi/x_router.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>

namespace tovik {
namespace {

// Only pictures become a group's avatar.
const QStringList kGroupAvatarTypes{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                    QStringLiteral("image/webp"), QStringLiteral("image/gif")};
// A picked avatar larger than this is refused before it is read.
constexpr qint64 kGroupAvatarMaxBytes = 20 * 1024 * 1024;

// The account graph that was current when the screen was made; after a logout it is no longer
// current and the screen shows nothing.
class GraphPeopleAccount final : public PeopleAccount, public GroupsAccount {
public:
    // The session is held by reference and must outlive this object. The graph is shared, so it
    // stays in memory for as long as a screen holds it, even when the session has moved on. The
    // session must have a graph at this point, because the methods use the pointer without testing
    // it.
    explicit GraphPeopleAccount(AppSession& session)
        : _session(session), _graph(session.accountPtr()) {}

    vexo::Emitter& changes() override { return *_graph; }
    // Both tests are needed: the session may already hold another graph, or still hold this one
    // after it is gone.
    bool current() const override { return _session.accountPtr() == _graph && !_graph->gone(); }
    std::int64_t selfUid() const override {
        // Zero stands for nobody signed in, so callers must not treat it as a real uid.
        const auto& user = _graph->auth().user();
        return user ? user->uid() : 0;
    }
    bool staff() const override { return current() && _graph->isBEnd(); }
    int catchUps() const override { return _graph->catchUps(); }

    const proto::User* knownUser(std::int64_t uid) const override {
        // Lookups use find, which may give null, and answer as if nothing were known. Requests
        // such as searchUser use get and count on the service being there.
        const UserService* users = find<UserService>();
        return users ? users->user(uid) : nullptr;
    }
    bool isContact(std::int64_t uid) const override {
        const UserService* users = find<UserService>();
        return users && users->contactsById().contains(uid);
    }
    QCoro::Task<std::optional<proto::User>> searchUser(QString query) override {
        return service<UserService>().searchUser(std::move(query));
    }
    QCoro::Task<void> addContact(std::int64_t uid) override {
        return service<UserService>().addContact(uid);
    }
    QCoro::Task<QString> directDialog(std::int64_t uid) override {
        // The coroutine keeps its own share of the graph in its frame, so the graph outlives the
        // wait even if the screen lets go of this object meanwhile. After the co_await only locals
        // are used, not members.
        const auto graph = _graph;
        const proto::Dialog dialog =
            co_await graph->dialogServices().dialogs.getOrCreateDialog(uid);
        co_return dialog.dialogId();
    }

    const proto::Group* group(std::int64_t gid) const override {
        const GroupsService* groups = find<GroupsService>();
        return groups ? groups->group(gid) : nullptr;
    }
    std::vector<proto::User> contacts() const override {
        std::vector<proto::User> users;
        if (const UserService* service = find<UserService>()) {
            for (const auto& [uid, contact] : service->contactsById()) {
                // The user service's own record is preferred, and the copy carried by the contact
                // is used only when the service does not know the uid. The list is made of copies,
                // so later changes to the service do not alter it.
                const proto::User* known = service->user(uid);
                users.push_back(known ? *known : contact.user());
            }
        }
        return users;
    }
    std::optional<QString> groupDialogId(std::int64_t gid) const override {
        if (!current()) {
            return std::nullopt;
        }
        // There is no index by group here, so the account's dialogs are searched in order and the
        // first whose target is this gid wins. A group without a dialog in that list gives
        // nothing, as do dialogs with other kinds of target.
        for (const auto& dialog : _graph->dialogServices().dialogs.dialogs()) {
            if (const auto* target = std::get_if<proto::DialogTargetGid>(&dialog->target());
                target && target->gid == gid) {
                return dialog->dialogId();
            }
        }
        return std::nullopt;
    }

    Members cachedMembers(std::int64_t gid) override {
        GroupMembersService* members = find<GroupMembersService>();
        // The caller gets a copy of the cached list, empty when there is no service or the graph
        // is no longer current. Nothing is requested from the server.
        return members && current() ? *members->cached(gid) : Members{};
    }
    std::optional<proto::GroupMemberRole> storedRole(std::int64_t gid) override {
        if (!current()) {
            return std::nullopt;
        }
        // The role is read from the database rows, not from the member cache, so it can be
        // answered before a list has been fetched. No row for the signed-in user means no answer,
        // which differs from an ordinary member's role.
        const std::int64_t self = selfUid();
        for (const auto& member : _graph->db().getGroupMembers(gid)) {
            if (member.uid() == self) {
                return member.role();
            }
        }
        return std::nullopt;
    }
    QCoro::Task<Members> listMembers(std::int64_t gid) override {
        const auto graph = _graph;
        // The listing may come back null, which the screen sees as an empty list. As in
        // directDialog, the local share keeps the graph alive across the wait.
        auto listed = co_await graph->services().get<GroupMembersService>().list(gid);
        co_return listed ? *listed : Members{};
    }
    void forgetMembers(std::int64_t gid) override {
        if (GroupMembersService* members = find<GroupMembersService>(); members && current()) {
            members->forget(gid);
        }
    }

    QCoro::Task<std::optional<proto::Group>> createGroup(QString name,
                                                         std::vector<std::int64_t> uids) override {
        return service<GroupsService>().createGroup(std::move(name), std::move(uids));
    }
    QCoro::Task<std::optional<proto::Group>> updateGroup(proto::UpdateGroupReq request) override {
        return service<GroupsService>().updateGroup(std::move(request));
    }
    QCoro::Task<void> updateAvatar(std::int64_t gid, QByteArray image) override {
        const auto graph = _graph;
        co_await graph->services().get<GroupsService>().updateAvatar(gid, std::move(image));
    }
    QCoro::Task<void> leaveGroup(std::int64_t gid) override {
        return service<GroupsService>().leaveGroup(gid);
    }
    QCoro::Task<void> dismissGroup(std::int64_t gid) override {
        return service<GroupsService>().dismissGroup(gid);
    }
    void dropDialog(const QString& dialogId) override {
        // Dropping a dialog changes the account's dialog list, so a screen left over from an
        // earlier graph does nothing here.
        if (current()) {
            _graph->dialogServices().dialogs.drop(dialogId);
        }
    }
    void rebuild() override {
        // Only a gone graph is skipped: unlike the methods that test current(), this also works on
        // a graph the session has already replaced.
        if (!_graph->gone()) {
            _graph->rebuild();
        }
    }

    // The member changes keep the member cache and the stored rows in step with the answer, so
    // that the next list shows them before the service pushes them.
    QCoro::Task<void> setMemberRole(std::int64_t gid, std::int64_t uid,
                                    proto::GroupMemberRole role) override {
        const auto graph = _graph;
        proto::UpdateGroupMemberReq request;
        // The request carries 32-bit ids while the program uses 64-bit ones, so gid and uid must
        // fit in 32 bits to arrive unchanged.
        request.setGid(static_cast<std::int32_t>(gid));
        request.setUid(static_cast<std::int32_t>(uid));
        request.setField(proto::UpdateGroupMemberReqFieldRole{role});
        const proto::UpdateGroupMemberResp answer =
            co_await graph->client().updateGroupMember(request);
        // The graph can go away while the request is on its way. The server's change stands, but
        // the cache and the database of a gone graph are left alone.
        if (graph->gone()) {
            co_return;
        }
        // An answer without a member stores nothing, yet the rebuild below still runs.
        if (answer.hasMember()) {
            storeMembers(*graph, gid, {answer.member()});
        }
        graph->rebuild();
    }
    QCoro::Task<void> removeMembers(std::int64_t gid, std::vector<std::int64_t> uids) override {
        const auto graph = _graph;
        proto::DeleteGroupMembersReq request;
        request.setGid(static_cast<std::int32_t>(gid));
        // The uids are converted into a new list rather than moved, because the 64-bit originals
        // are needed again after the wait to delete the rows.
        request.setMembers(toWireUids(uids));
        co_await graph->client().deleteGroupMembers(request);
        if (graph->gone()) {
            co_return;
        }
        // The rows of all requested uids go, whatever the answer holds. The cached list is
        // invalidated instead of patched, and the rebuild comes last so that whatever it refreshes
        // finds both already changed.
        graph->db().deleteGroupMembers(gid, uids);
        graph->services().get<GroupMembersService>().invalidate(gid);
        graph->rebuild();
    }
    QCoro::Task<void> addMembers(std::int64_t gid, std::vector<std::int64_t> uids) override {
        const auto graph = _graph;
        proto::AddGroupMembersReq request;
        request.setGid(static_cast<std::int32_t>(gid));
        request.setMembers(toWireUids(uids));
        const proto::AddGroupMembersResp answer = co_await graph->client().addGroupMembers(request);
        if (graph->gone()) {
            co_return;
        }
        // Only the members the server reports as added are stored. If 5, 6 and 7 were asked for
        // and the answer names 5 and 7, nothing is stored for 6.
        storeMembers(*graph, gid, answer.addedMembers());
        graph->rebuild();
    }

private:
    template <class T> T& service() const { return _graph->services().get<T>(); }
    template <class T> T* find() const { return _graph->services().find<T>(); }

    static QList<std::int32_t> toWireUids(const std::vector<std::int64_t>& uids) {
        QList<std::int32_t> wire;
        for (const auto uid : uids) {
            wire.push_back(static_cast<std::int32_t>(uid));
        }
        return wire;
    }
    static void storeMembers(AccountSession& graph, std::int64_t gid,
                             const std::vector<proto::GroupMember>& members) {
        auto& cache = graph.services().get<GroupMembersService>();
        // The cache takes the members one at a time, the database takes them in a single call.
        // Callers must have checked that the graph is not gone; an empty list leaves the cache as
        // it is.
        for (const auto& member : members) {
            cache.applyDelta(gid, member);
        }
        graph.db().upsertGroupMembers(gid, members);
    }

    AppSession& _session;
    std::shared_ptr<AccountSession> _graph;
};

void openRoute(App& app, const QString& path) {
    const auto parser = makeAppRouteParser();
    // A path for which the parser makes no screen is ignored, so nothing is pushed.
    if (vexo::ScreenPtr screen = parser->parseRouteInformation(QUrl(path))) {
        app.router().push(std::move(screen));
    }
}

// A group's new avatar, chosen on the picker and framed on the compose page like the profile's,
// flying to `landing` as the page closes. A picture too large to start from is refused, so that
// the page says it could not save it.
QCoro::Task<std::optional<QByteArray>>
pickGroupAvatar(std::function<std::optional<QRectF>()> landing) {
    AvatarComposeHooks hooks;
    hooks.landing = std::move(landing);
    AvatarPickRules rules;
    // The limit is 20 * 1024 * 1024 = 20971520 bytes.
    rules.maxBytes = kGroupAvatarMaxBytes;
    rules.types = kGroupAvatarTypes;
    // The co_await has to stay inside the try block, since a task's exception is rethrown where it
    // is awaited. Only the size refusal is translated into the group page's own error; other
    // failures pass through unchanged.
    try {
        auto choosing = chooseAvatarOnPicker(std::move(rules), std::move(hooks));
        co_return co_await std::move(choosing);
    } catch (const AvatarTooLarge&) {
        throw GroupAvatarRefused("the picture is larger than a group avatar may start from");
    }
}

} // namespace

std::shared_ptr<PeopleAccount> makePeopleAccount(AppSession& session) {
    return std::make_shared<GraphPeopleAccount>(session);
}

// The same class serves both factories, but each call makes a separate object, so a people screen
// and a group screen do not share one.
std::shared_ptr<GroupsAccount> makeGroupsAccount(AppSession& session) {
    return std::make_shared<GraphPeopleAccount>(session);
}

PeopleContext makePeopleContext(App& app) {
    AppSession& session = app.session();
    vexo::XRouter& router = app.router();
    // The callbacks hold the application, its session and its router by reference, so the
    // application must outlive the context. A phrase arrives as a pointer to an AppLocalizations
    // method and is called when the toast is shown, so its text follows the language of that
    // moment. Opening dialog "d7" goes through the route "/c/d7".
    return PeopleContext{
        .account = [&session] { return makePeopleAccount(session); },
        .push =
            [&router](vexo::ScreenPtr screen) { return router.push(std::move(screen)).promise(); },
        .tell = [&app](QString (AppLocalizations::*phrase)()
                           const) { app.toast().show((l10n().*phrase)()); },
        .openChat =
            [&app](const QString& dialogId) { openRoute(app, QStringLiteral("/c/") + dialogId); },
    };
}

GroupsContext makeGroupsContext(App& app) {
    AppSession& session = app.session();
    vexo::XRouter& router = app.router();
    // The lifetimes are those of the people context: the callbacks refer to the application and do
    // not own it. Profiles take the route way as well, so uid 42 opens "/u/42".
    return GroupsContext{
        .account = [&session] { return makeGroupsAccount(session); },
        .push =
            [&router](vexo::ScreenPtr screen) { return router.push(std::move(screen)).promise(); },
        .tell = [&app](QString (AppLocalizations::*phrase)()
                           const) { app.toast().show((l10n().*phrase)()); },
        .openChat =
            [&app](const QString& dialogId) { openRoute(app, QStringLiteral("/c/") + dialogId); },
        .closeChat = [&app](const QString& dialogId) { app.closeChat(dialogId); },
        .openProfile =
            [&app](std::int64_t uid) { openRoute(app, QStringLiteral("/u/%1").arg(uid)); },
        .pickAvatar =
            [](std::function<std::optional<QRectF>()> landing) {
                return pickGroupAvatar(std::move(landing));
            },
        .copyText =
            [](const QString& text) {
                // Without a clipboard the copy is silently skipped.
                if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                    clipboard->setText(text);
                }
            },
        .reconnect = appSessionReconnect(),
    };
}

} // namespace tovik
