#include "app/shell/app_router.h"

#include "app/core/design/design_icons.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/models/link_state_source.h"
#include "app/pages/auth/activation_page.h"
#include "app/pages/auth/auth_page.h"
#include "app/pages/auth/password_pages.h"
#include "app/pages/auth/register_page.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_composing.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/contacts/account_contacts_session.h"
#include "app/pages/contacts/contacts_panel.h"
#include "app/pages/groups/create_group_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/home/account_home_session.h"
#include "app/pages/home/home_page.h"
#include "app/pages/people/people_pages.h"
#include "app/pages/settings/settings_panel.h"
#include "app/shell/app.h"
#include "app/shell/chat_attachment_wiring.h"
#include "app/shell/chat_envelope_wiring.h"
#include "app/shell/chat_media_wiring.h"
#include "app/shell/chat_menu_wiring.h"
#include "app/shell/chat_screens.h"
#include "app/shell/media_picker_wiring.h"
#include "app/shell/people_pages_wiring.h"
#include "app/shell/settings_wiring.h"
#include "app/shell/tovik_app.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/link_launcher.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "app/widgets/toast.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/navi/x_router_delegate.h"
#include "vexo/src/ui/lifetime.h"

#include <QPointer>
#include <QUrlQuery>
#include <QWidget>

#include <map>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace tovik {
namespace {

const QString kAppScheme = QStringLiteral("tvk");

// What the router does with a screen of the application, by its type: the one place that names
// the screen types the gates treat apart (every one of them is a final class).
enum class Role {
    other,
    home,         // going home pops everything above it
    registration, // shows over the sign-in screen while signed out; closes on signing in
    activation,   // opened by a link: hands its code to the activation gate, closes on signing in
    question,     // a question a gate screen asked: shows over the activation screen
    messageLink,  // never shown: goes to the application object
};

Role roleOf(const vexo::Screen& screen) {
    static const std::unordered_map<std::type_index, Role> roles{
        {typeid(HomePage), Role::home},
        {typeid(RegisterPage), Role::registration},
        {typeid(ActivationPage), Role::activation},
        {typeid(TovikDialog), Role::question},
        {typeid(MessageLink), Role::messageLink},
    };
    const auto found = roles.find(typeid(screen));
    return found == roles.end() ? Role::other : found->second;
}

bool hasRole(const vexo::ScreenPtr& screen, Role role) {
    return roleOf(*screen) == role;
}

} // namespace

const QStringList& appWebHosts() {
    static const QStringList hosts =
        QString::fromUtf8(TOVIK_WEB_HOSTS).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return hosts;
}

QUrl normaliseAppLink(const QUrl& url, const QStringList& webHosts) {
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) {
        return url;
    }
    if (scheme == kAppScheme) {
        const QString host = url.host();
        if (host.isEmpty()) {
            return url;
        }
        if (host == QLatin1String("activate")) {
            const QString code =
                QUrlQuery(url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            if (!code.isEmpty()) {
                QUrl path;
                path.setPath(QStringLiteral("/a/") + code);
                return path;
            }
        }
        QUrl path;
        path.setPath(QLatin1Char('/') + host + url.path());
        return path;
    }
    if (scheme == QLatin1String("https") && webHosts.contains(url.host(), Qt::CaseInsensitive)) {
        QUrl path;
        path.setPath(url.path());
        return path;
    }
    return {};
}

QWidget* MessageLink::buildPresenter(QWidget* parent) {
    return new QWidget(parent); // a route only: the router never shows it
}

namespace {

// What the chat's attachments and the chat list's drops reach of the application.
// The album tile's picker: up to ten photos and videos, in the order picked, through the chat's
// compose step and queue.
void openChatMediaPicker(std::function<QCoro::Task<bool>(std::vector<ChatComposeItem>)> send) {
    MediaPickRequest request;
    request.drawings = std::make_shared<PickerDrawings>();
    request.onPicked = [send = std::move(send),
                        drawings = request.drawings](vexo::PickedMedia media) -> QCoro::Task<bool> {
        std::vector<ChatComposeItem> items;
        for (const vexo::PickedItem& item : media.items) {
            // Captures are the program's own copies, moved into the upload or deleted;
            // library picks stay the user's files and go under no name of their own.
            items.push_back({item.path, QString(), item.asset.kind == vexo::XAssetKind::video,
                             item.isTemporaryCopy});
            items.back().entry = item.entry;
            items.back().pickerDrawings = drawings;
            items.back().origin = media.origin;
        }
        co_return co_await send(std::move(items));
    };
    openMediaPicker(std::move(request));
}

ChatAttachmentWiring appAttachmentWiring(std::function<void(const QString&)> toast) {
    App* application = appOrNull();
    return ChatAttachmentWiring{
        .account = []() -> std::shared_ptr<AccountSession> {
            App* app = appOrNull();
            return app ? app->session().accountPtr() : nullptr;
        },
        .drop = application ? application->drop() : nullptr,
        // The host the application was started with (the clipboard among others).
        .messenger = application ? application->environment().messenger : nullptr,
        .toast = std::move(toast),
        .showRadialProgress = [](const QString& label, std::function<void()> onCancel,
                                 vexo::ValueEmitter<double>& progress) -> std::function<void()> {
            App* app = appOrNull();
            if (!app) {
                return {};
            }
            return app->showRadialProgress(label, std::move(onCancel), progress);
        },
        .pickMedia = openChatMediaPicker,
        .openEnvelopeForm = openAppEnvelopeForm};
}

} // namespace

HomeContext appHomeContext() {
    HomeContext context;
    context.session = []() -> std::unique_ptr<HomeSession> {
        if (App* application = appOrNull()) {
            return std::make_unique<AccountHomeSession>(application->session());
        }
        return nullptr;
    };
    context.connection = []() -> std::unique_ptr<ConnectionStatusSource> {
        if (App* application = appOrNull()) {
            return std::make_unique<AppSessionConnectionStatus>(application->session());
        }
        return nullptr;
    };
    context.openChat = [](const QString& dialogId, std::optional<std::int64_t> messageId) {
        if (App* application = appOrNull()) {
            application->openChatById(dialogId, messageId);
        }
    };
    // The one-entry menu opens at the press point, as a message's menu does.
    context.showPinMenu = [](QPoint at, bool pin, std::function<void()> run) {
        App* application = appOrNull();
        if (!application) {
            return;
        }
        MenuLevel level;
        MenuAction action;
        action.icon = DesignIcons::pin;
        action.label = pin ? l10n().pinAction() : l10n().unpinAction();
        action.onTap = std::move(run);
        level.actions.push_back(std::move(action));
        application->router().push(std::make_shared<MessageMenu>(std::move(level), at));
    };
    context.toast = [](const QString& text) {
        if (App* application = appOrNull()) {
            application->toast().show(text);
        }
    };
    context.contactsPanel = [](QWidget* parent, const HomePanelLink& link) -> QWidget* {
        App* application = appOrNull();
        if (!application) {
            return nullptr;
        }
        // The screens the panel opens are routes of their own features; profiles and groups
        // go beside the list on wide windows.
        const auto open = [](const QString& path) {
            if (App* app = appOrNull()) {
                if (auto* provider = app->router().routeInformationProvider()) {
                    provider->pushUrl(QUrl(path));
                }
            }
        };
        auto selectDetail = link.selectDetail;
        const auto showRoute = [open, selectDetail](const QString& path) {
            if (!selectDetail) {
                open(path);
                return;
            }
            if (auto screen = makeAppRouteParser()->parseRouteInformation(QUrl(path))) {
                selectDetail(std::move(screen));
            }
        };
        ContactsPanel::Actions actions;
        actions.showDetail = [showRoute](ContactsDetail detail) {
            showRoute((detail.kind == ContactsDetail::Kind::profile ? QStringLiteral("/u/%1")
                                                                    : QStringLiteral("/g/%1"))
                          .arg(detail.id));
        };
        actions.openChat = [](const QString& dialogId) {
            if (App* app = appOrNull()) {
                app->openChatById(dialogId);
            }
        };
        actions.addFriend = [open] { open(QStringLiteral("/add-friend")); };
        actions.createGroup = [open] { open(QStringLiteral("/create-group")); };
        return new ContactsPanel(std::make_unique<AccountContactsSession>(application->session()),
                                 std::move(actions), parent);
    };
    context.settingsPanel = [](QWidget* parent, const HomePanelLink& link) -> QWidget* {
        App* application = appOrNull();
        if (!application) {
            return nullptr;
        }
        // Detail screens go to the home, which shows them beside the list on wide windows.
        auto selectDetail = link.selectDetail;
        SettingsPanel* panel = makeSettingsPanel(
            *application,
            [selectDetail](vexo::ScreenPtr screen) {
                if (!screen) {
                    return;
                }
                if (selectDetail) {
                    selectDetail(std::move(screen));
                } else if (App* app = appOrNull()) {
                    app->router().push(std::move(screen));
                }
            },
            parent);
        if (link.shownChanges && link.shownDetail) {
            QPointer<SettingsPanel> guarded = panel;
            auto shown = link.shownDetail;
            const auto markShown = [guarded, shown] {
                if (guarded) {
                    guarded->setShownDetail(shown());
                }
            };
            vexo::disposeBy(vexo::subscribe(*link.shownChanges, markShown),
                            vexo::lifetimeOf(*panel));
            markShown();
        }
        return panel;
    };
    context.chatOf = [](const vexo::Screen& screen) -> std::optional<QString> {
        if (const auto* chat = dynamic_cast<const ChatPage*>(&screen)) {
            return chat->dialogId();
        }
        return std::nullopt;
    };
    context.drop = []() -> vexo::XDrop* {
        App* application = appOrNull();
        return application ? application->drop() : nullptr;
    };
    context.sendDroppedFiles = [toast = context.toast](const QString& dialogId,
                                                       const QList<vexo::XDropFile>& items) {
        // Photos and videos go through the compose page, as the same drop on the open chat does;
        // what it confirms is queued in the dialog of the row.
        const ChatAttachmentServices services = chatAttachmentServices(appAttachmentWiring(toast));
        if (!services.sendDrops) {
            return;
        }
        ChatDropHooks hooks;
        hooks.composeAndSend = [compose = services.compose, send = services.send,
                                dialogId](std::vector<ChatComposeItem> media) -> QCoro::Task<bool> {
            if (!compose) {
                co_return false;
            }
            ChatComposeSends sends;
            sends.enqueue =
                [send, dialogId](
                    std::vector<ChatComposeItem> composed) -> QCoro::Task<std::vector<QString>> {
                // Taken before the first wait: the closure may go while the sends run.
                const auto queue = send;
                const QString dialog = dialogId;
                std::vector<QString> ids;
                for (const ChatComposeItem& item : composed) {
                    if (!queue) {
                        break;
                    }
                    auto sending =
                        queue(dialog, ChatOutgoingFile{item.isVideo ? ChatOutgoingKind::video
                                                                    : ChatOutgoingKind::photo,
                                                       item.path, item.name, item.isTemporaryCopy,
                                                       std::nullopt, item.prepared, item.caption});
                    if (const std::optional<QString> id = co_await std::move(sending)) {
                        ids.push_back(*id);
                    }
                }
                co_return ids;
            };
            // No chat of the row shows the bubbles: the page closes without a flight.
            sends.bubbleFor = [](const QString&) -> std::optional<QRectF> { return std::nullopt; };
            auto composing = compose(std::move(media), std::move(sends));
            co_return co_await std::move(composing);
        };
        vexo::detach(services.sendDrops(dialogId, items, std::move(hooks)));
    };
    return context;
}

std::function<QCoro::Task<void>()> appSessionReconnect() {
    return []() -> QCoro::Task<void> {
        App* application = appOrNull();
        std::shared_ptr<AccountSession> account =
            application ? application->session().accountPtr() : nullptr;
        if (account && !account->gone()) {
            co_await account->auth().forceReconnect();
        }
    };
}

ChatContext appChatContext() {
    ChatContext context;
    context.reconnect = appSessionReconnect();
    context.dialog = [](const QString& dialogId) -> std::unique_ptr<ChatDialog> {
        App* application = appOrNull();
        if (!application) {
            return nullptr;
        }
        AccountSession& graph = application->session().account();
        if (!AccountChatDialog::holds(graph, dialogId)) {
            return nullptr;
        }
        return std::make_unique<AccountChatDialog>(graph.shared_from_this(), dialogId);
    };
    context.connection = []() -> std::unique_ptr<ConnectionStatusSource> {
        if (App* application = appOrNull()) {
            return std::make_unique<AppSessionConnectionStatus>(application->session());
        }
        return nullptr;
    };
    context.toast = [](const QString& text) {
        if (App* application = appOrNull()) {
            application->toast().show(text);
        }
    };
    context.textSize = [] {
        App* application = appOrNull();
        return application ? application->messageTextSize().value() : App::kDefaultMessageTextSize;
    };
    context.composing = [](const QString& dialogId) -> std::unique_ptr<ChatComposing> {
        App* application = appOrNull();
        if (!application || !application->session().account().bound()) {
            return nullptr;
        }
        return accountChatComposing(application->session().account().shared_from_this(), dialogId);
    };
    if (App* application = appOrNull()) {
        context.clipboard = &application->clipboard();
        context.keyboard = &application->keyboard();
    }
    context.media = []() -> MessageMediaEnvironment {
        App* application = appOrNull();
        return application ? appMessageMediaEnvironment(*application) : MessageMediaEnvironment{};
    };
    context.cancelSend = [](const QString& dialogId, const QString& clientMessageId) {
        App* application = appOrNull();
        if (!application || !AccountChatDialog::holds(application->session().account(), dialogId)) {
            return false;
        }
        return application->session()
            .account()
            .dialogServices()
            .dialogs.blocFor(dialogId)
            .cancelSend(clientMessageId);
    };
    context.menu = appChatMenuHooks();
    context.envelopes = appChatEnvelopeHooks();
    context.openLink = [](const QString& visibleText, const QString& url) {
        if (App* application = appOrNull()) {
            vexo::detach(application->links().open(visibleText, url));
        }
    };
    context.linkMenu = [](const QString& url, QPoint globalPosition) {
        if (App* application = appOrNull()) {
            application->links().menu(url, globalPosition);
        }
    };
    // The chat's title, its info button and its avatars open profiles and group details.
    const auto pushChatRoute = [](const QString& path) {
        App* app = appOrNull();
        if (auto screen = app ? makeAppRouteParser()->parseRouteInformation(QUrl(path)) : nullptr) {
            app->router().push(std::move(screen));
        }
    };
    context.openProfile = [pushChatRoute](std::int64_t uid) {
        App* application = appOrNull();
        if (!application) {
            return;
        }
        if (chatMayOpenProfile(application->session().account(), uid)) {
            pushChatRoute(QStringLiteral("/u/%1").arg(uid));
        } else {
            application->toast().show(l10n().chatOfficialOnly());
        }
    };
    context.openGroupDetail = [pushChatRoute](const QString& dialogId) {
        App* application = appOrNull();
        if (!application) {
            return;
        }
        vexo::detach(
            [](std::shared_ptr<AccountSession> account, QString id, auto push) -> QCoro::Task<> {
                const auto gid = co_await chatGroupToOpen(account, std::move(id));
                App* app = appOrNull();
                if (gid && app && &app->session().account() == account.get()) {
                    push(QStringLiteral("/g/%1").arg(*gid));
                }
            }(application->session().account().shared_from_this(), dialogId, pushChatRoute));
    };
    context.search = [](const QString& dialogId) {
        App* application = appOrNull();
        return application ? accountChatSearch(application->session().account().shared_from_this(),
                                               dialogId)
                           : ChatSearchServices{};
    };
    context.attachments = chatAttachmentServices(appAttachmentWiring(context.toast));
    return context;
}

std::shared_ptr<vexo::Screen> makeHomePage() {
    return std::make_shared<HomePage>(appHomeContext());
}

std::shared_ptr<vexo::XRouteParser> makeAppRouteParser(QStringList webHosts) {
    using Entry = vexo::UriMap<vexo::ScreenPtr>;
    std::vector<Entry> routes{
        Entry(
            QStringLiteral("/"),
            [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> { return makeHomePage(); }),
        Entry(QStringLiteral("/c/{dialogId}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  return std::make_shared<ChatPage>(appChatContext(),
                                                    match.value(QStringLiteral("dialogId")));
              }),
        Entry(QStringLiteral("/a/{code}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  return std::make_shared<ActivationPage>(match.value(QStringLiteral("code")));
              }),
        Entry(QStringLiteral("/m/{chatId}/{messageId:#}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  bool ok = false;
                  const qint64 id = match.value(QStringLiteral("messageId")).toLongLong(&ok);
                  if (!ok) {
                      return std::nullopt; // more digits than a message id holds
                  }
                  return std::make_shared<MessageLink>(match.value(QStringLiteral("chatId")), id);
              }),
        Entry(QStringLiteral("/u/{uid:#}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  bool ok = false;
                  const qint64 uid = match.value(QStringLiteral("uid")).toLongLong(&ok);
                  if (!application || !ok) {
                      return std::nullopt;
                  }
                  return std::make_shared<ProfilePage>(makePeopleContext(*application), uid);
              }),
        Entry(QStringLiteral("/add-friend"),
              [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  if (!application) {
                      return std::nullopt;
                  }
                  return std::make_shared<AddFriendPage>(makePeopleContext(*application));
              }),
        Entry(QStringLiteral("/create-group"),
              [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  if (!application) {
                      return std::nullopt;
                  }
                  return std::make_shared<CreateGroupScreen>(makeGroupsContext(*application));
              }),
        Entry(QStringLiteral("/g/{gid:#}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  bool ok = false;
                  const qint64 gid = match.value(QStringLiteral("gid")).toLongLong(&ok);
                  if (!application || !ok || gid <= 0 || gid > INT32_MAX) {
                      return std::nullopt;
                  }
                  // A group not known yet shows by its id until the group map brings it.
                  proto::Group group;
                  group.setGid(static_cast<std::int32_t>(gid));
                  AccountSession& account = application->session().account();
                  if (const auto* groups = account.services().find<GroupsService>()) {
                      if (const proto::Group* held = groups->group(gid)) {
                          group = *held;
                      }
                  }
                  return std::make_shared<GroupDetailPage>(makeGroupsContext(*application),
                                                           std::move(group));
              }),
        Entry(QStringLiteral("/g/{gid:#}/members"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  bool ok = false;
                  const qint64 gid = match.value(QStringLiteral("gid")).toLongLong(&ok);
                  if (!application || !ok || gid <= 0) {
                      return std::nullopt;
                  }
                  return std::make_shared<GroupMemberPage>(makeGroupsContext(*application), gid);
              }),
        Entry(QStringLiteral("/settings"),
              [](const vexo::UriMatch&) -> std::optional<vexo::ScreenPtr> {
                  App* application = appOrNull();
                  if (!application) {
                      return std::nullopt;
                  }
                  return std::make_shared<SettingsPage>(makeSettingsContext(*application));
              }),
        Entry(QStringLiteral("/settings/{screen}"),
              [](const vexo::UriMatch& match) -> std::optional<vexo::ScreenPtr> {
                  static const std::map<QString, SettingsDetail> screens{
                      {QStringLiteral("profile"), SettingsDetail::profile},
                      {QStringLiteral("notifications"), SettingsDetail::notifications},
                      {QStringLiteral("devices"), SettingsDetail::devices},
                      {QStringLiteral("security"), SettingsDetail::security},
                      {QStringLiteral("appearance"), SettingsDetail::appearance},
                      {QStringLiteral("about"), SettingsDetail::about},
                  };
                  App* application = appOrNull();
                  const auto found = screens.find(match.value(QStringLiteral("screen")));
                  if (!application || found == screens.end()) {
                      return std::nullopt;
                  }
                  vexo::ScreenPtr screen =
                      makeSettingsDetail(found->second, makeSettingsContext(*application));
                  return screen ? std::optional(screen) : std::nullopt;
              }),
    };
    return std::make_shared<vexo::XRouteParser>(
        vexo::UriParser<vexo::ScreenPtr>(std::move(routes)),
        [hosts = std::move(webHosts)](const QUrl& url) { return normaliseAppLink(url, hosts); });
}

AppRouter::AppRouter(vexo::Emitter& language, std::shared_ptr<vexo::XRouteParser> parser,
                     std::shared_ptr<AppSession> session)
    : vexo::XRouter(makeHomePage(), vexo::XRouterOptions{false, std::move(parser)})
    , _session(std::move(session)) {
    _signedIn = _session->account().auth().signedIn();
    _sessionGate = gate();
    // The screens read their texts again when the language changes.
    addDispose(vexo::subscribe(language, delegate().notifyAction()));
    addDispose(vexo::subscribe(*_session, [this] { sessionChanged(); }));
    updateActiveScreen();
}

AppRouter::~AppRouter() {
    dispose();
}

AppRouter::Gate AppRouter::gate() const {
    const SessionAuth& auth = _session->account().auth();
    if (!auth.signedIn()) {
        return Gate::signedOut;
    }
    if (auth.passwordChangePending()) {
        return Gate::forcedPassword;
    }
    return auth.activated() ? Gate::open : Gate::awaitingActivation;
}

const vexo::ScreenPtr& AppRouter::gateScreen(vexo::ScreenPtr& slot,
                                             const std::function<vexo::ScreenPtr()>& make) {
    if (!slot) {
        slot = make();
        slot->setParentHost(this);
    }
    return slot;
}

namespace {

// A toast while there is an application object; the log otherwise (tests of the router alone).
void routerToast(const QString& text, bool lasting) {
    if (App* application = appOrNull()) {
        if (lasting) {
            application->toast().hold(text);
        } else {
            application->toast().show(text);
        }
        return;
    }
    static const auto log = vexo::Log::tag(QStringLiteral("app"));
    log.i("toast", {{"text", text}});
}

} // namespace

AuthContext AppRouter::authContext() {
    return AuthContext{*_session,
                       [this](vexo::ScreenPtr screen) { return pushScreen(std::move(screen)); },
                       [](const QString& text) { routerToast(text, false); }};
}

std::vector<vexo::ScreenPtr> AppRouter::pages() {
    const Gate current = gate();
    if (current != _shownGate) {
        // A new state gets its own screens; the sign-in screen stays while any gate is closed.
        _gatePage.reset();
        if (current == Gate::open) {
            _authPage.reset();
        }
        _shownGate = current;
    }
    if (current == Gate::open) {
        return vexo::XRouter::pages();
    }
    std::vector<vexo::ScreenPtr> visible{
        gateScreen(_authPage, [this] { return std::make_shared<AuthPage>(authContext()); })};
    switch (current) {
    case Gate::signedOut:
        for (const auto& screen : stack()) {
            if (hasRole(screen, Role::registration) && !screen->popped()) {
                visible.push_back(screen);
            }
        }
        break;
    case Gate::forcedPassword:
        visible.push_back(gateScreen(
            _gatePage, [this] { return std::make_shared<ForcedPasswordPage>(authContext()); }));
        break;
    case Gate::awaitingActivation:
        visible.push_back(gateScreen(
            _gatePage, [this] { return std::make_shared<ActivationPage>(authContext()); }));
        // The questions the activation screen asks (logging out) show over it.
        for (const auto& screen : stack()) {
            if (hasRole(screen, Role::question) && !screen->popped()) {
                visible.push_back(screen);
            }
        }
        break;
    case Gate::open:
        break;
    }
    return visible;
}

void AppRouter::sessionChanged() {
    SessionAuth& auth = _session->account().auth();
    const bool now = auth.signedIn();
    std::optional<QString> linkedCode;
    if (_signedIn && !now) {
        popAll();
    } else if (!_signedIn && now) {
        // Registration is over once somebody is signed in. An activation link opened before
        // signing in gives its code to the activation screen, if the account needs one.
        const std::vector<vexo::ScreenPtr> stacked(stack().begin(), stack().end());
        for (const auto& screen : stacked) {
            const Role role = roleOf(*screen);
            if (role == Role::activation) {
                const auto& code = static_cast<const ActivationPage&>(*screen).code();
                if (code && !screen->popped()) {
                    linkedCode = code;
                }
                screen->pop();
            } else if (role == Role::registration) {
                screen->pop();
            }
        }
    }
    _signedIn = now;
    const Gate current = gate();
    if (current == Gate::open && _sessionGate != Gate::open) {
        // What was opened over a gate screen (a question it asked, any other dialog) is moot
        // once the gate opens: it closes with the gate.
        for (const auto& pushed : std::exchange(_openedOverGate, {})) {
            if (const auto screen = pushed.lock(); screen && !screen->popped()) {
                screen->pop();
            }
        }
    }
    _sessionGate = current;
    tellWhenSignInNotKept(auth);
    notifyDelegate();
    updateActiveScreen();
    if (linkedCode && !auth.activated()) {
        auth.setPendingActivationCode(*linkedCode); // notifies again
    }
}

void AppRouter::tellWhenSignInNotKept(const SessionAuth& auth) {
    if (!auth.signedIn()) {
        _toldSignInNotKept = false;
        return;
    }
    if (auth.signInKept() == false && !_toldSignInNotKept) {
        _toldSignInNotKept = true;
        routerToast(l10n().signInNotKept(), true);
    }
}

vexo::ScreenResult AppRouter::pushScreen(vexo::ScreenPtr screen) {
    const Role role = roleOf(*screen);
    if (role == Role::activation) {
        SessionAuth& auth = _session->account().auth();
        const auto& code = static_cast<const ActivationPage&>(*screen).code();
        if (code && !code->isEmpty() && auth.signedIn() && !auth.activated()) {
            // The activation screen shows already: it takes the code from the sign-in state.
            auth.setPendingActivationCode(*code);
            return vexo::ScreenFuture<void>::nothing().promise();
        }
        if (auth.signedIn() && auth.activated()) {
            // Nothing left to activate: the link opens nothing.
            return vexo::ScreenFuture<void>::nothing().promise();
        }
    }
    if (role == Role::messageLink) {
        if (_openMessageLink) {
            _openMessageLink(static_cast<const MessageLink&>(*screen));
        }
        return vexo::ScreenFuture<void>::nothing().promise();
    }
    if (gate() != Gate::open && role != Role::home) {
        _openedOverGate.push_back(screen);
    }
    if (role == Role::home) {
        if (auto asked = panesToAskBeforeHome(); !asked.empty()) {
            goHomeAsking(std::move(screen), std::move(asked));
            return vexo::ScreenFuture<void>::nothing().promise();
        }
    }
    return vexo::XRouter::pushScreen(std::move(screen));
}

std::vector<vexo::ScreenPtr> AppRouter::panesToAskBeforeHome() {
    std::vector<vexo::ScreenPtr> candidates(stack().elements().rbegin(), stack().elements().rend());
    if (auto* homeShell = vexo::asShell(home())) {
        const auto hosted = homeShell->hosted();
        candidates.insert(candidates.end(), hosted.rbegin(), hosted.rend());
    }
    std::vector<vexo::ScreenPtr> asked;
    for (auto& screen : candidates) {
        if (!screen->popped() && dynamic_cast<vexo::PaneStacked*>(screen.get())) {
            asked.push_back(std::move(screen));
        }
    }
    return asked;
}

QCoro::Task<void> AppRouter::goHomeAsking(vexo::ScreenPtr home,
                                          std::vector<vexo::ScreenPtr> asked) {
    const auto self = vexo::weak(this);
    for (const auto& screen : asked) {
        if (screen->popped()) {
            continue;
        }
        const bool mayLeave = co_await dynamic_cast<vexo::PaneStacked&>(*screen).mayLeave();
        if (!self || !mayLeave) {
            co_return;
        }
    }
    vexo::XRouter::pushScreen(std::move(home)); // pops everything above the home
}

QCoro::Task<void> AppRouter::setNewRoutePath(vexo::ScreenPtr screen) {
    if (hasRole(screen, Role::home)) {
        pushScreen(std::move(screen)); // going home pops everything above it
        co_return;
    }
    co_await vexo::XRouter::setNewRoutePath(std::move(screen));
}

} // namespace tovik
