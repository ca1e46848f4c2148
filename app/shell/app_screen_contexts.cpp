/*
 * Builds the sets of callbacks through which the home and chat screens reach the application, and
 * makes the home page. Most callbacks look the application up when they run and answer with null,
 * an empty value or nothing when there is none, so a context can be built before the application
 * exists. A few values, such as the chat's clipboard and keyboard, are read once while the context
 * is built. Panels and chats open profiles and groups by path through the route table, which in
 * turn builds its chat pages from the context made here. The open chat and drops on the chat list
 * share one attachment wiring.
 */
#include "app/shell/app_screen_contexts.h"

#include "app/core/design/design_icons.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/models/link_state_source.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_composing.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/contacts/account_contacts_session.h"
#include "app/pages/contacts/contacts_panel.h"
#include "app/pages/home/account_home_session.h"
#include "app/pages/home/home_page.h"
#include "app/pages/settings/settings_panel.h"
#include "app/shell/app.h"
#include "app/shell/app_router.h"
#include "app/shell/chat_attachment_wiring.h"
#include "app/shell/chat_envelope_wiring.h"
#include "app/shell/chat_media_wiring.h"
#include "app/shell/chat_menu_wiring.h"
#include "app/shell/chat_screens.h"
#include "app/shell/media_picker_wiring.h"
#include "app/shell/people_pages_wiring.h"
#include "app/shell/settings_wiring.h"
#include "app/shell/tovik_app.h"
#include "app/widgets/link_launcher.h"
#include "app/widgets/message/message_menu.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/ui/lifetime.h"

#include <QPointer>
#include <QWidget>

#include <utility>

namespace tovik {
namespace {

// What the chat's attachments and the chat list's drops reach of the application.
// The album tile's picker: up to ten photos and videos, in the order picked, through the chat's
// compose step and queue.
void openChatMediaPicker(std::function<QCoro::Task<bool>(std::vector<ChatComposeItem>)> send) {
    MediaPickRequest request;
    // One object shared by the request and by every item picked from it. The callback keeps its
    // own pointer because the request is moved away below.
    request.drawings = std::make_shared<PickerDrawings>();
    request.onPicked = [send = std::move(send),
                        drawings = request.drawings](vexo::PickedMedia media) -> QCoro::Task<bool> {
        std::vector<ChatComposeItem> items;
        for (const vexo::PickedItem& item : media.items) {
            // Captures are the program's own copies, moved into the upload or deleted;
            // library picks stay the user's files and go under no name of their own.
            items.push_back({item.path, QString(), item.asset.kind == vexo::XAssetKind::video,
                             item.isTemporaryCopy});
            // These fields are not in the initialiser above, so they are set on the element just
            // added. The origin belongs to the pick as a whole and is the same for all its items.
            items.back().entry = item.entry;
            items.back().pickerDrawings = drawings;
            items.back().origin = media.origin;
        }
        // The sender's answer goes back to the picker unchanged.
        co_return co_await send(std::move(items));
    };
    openMediaPicker(std::move(request));
}

// `drop` and `messenger` are read now and stay null if there is no application yet; the account
// and the progress display are looked up at each call. The wiring should therefore be made close
// to its use, as the drop handler below does for every drop.
ChatAttachmentWiring appAttachmentWiring(std::function<void(const QString&)> toast) {
    App* application = appOrNull();
    // Designated initialisers have to follow the order in which the fields are declared, so a new
    // field cannot be put just anywhere in this list.
    return ChatAttachmentWiring{
        .account = []() -> std::shared_ptr<AccountSession> {
            // Handed out as a shared pointer, so a transfer that is still waiting keeps its
            // account alive.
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
                // An empty function: nothing was shown, so callers have to test the result before
                // calling it.
                return {};
            }
            return app->showRadialProgress(label, std::move(onCancel), progress);
        },
        .pickMedia = openChatMediaPicker,
        .openEnvelopeForm = openAppEnvelopeForm};
}

// What the home screen is given of the application object once there is one: the current
// account, the chat route, the pin menu and toasts; the Contacts and Settings panels are
// plugged in here as they land.
HomeContext appHomeContext() {
    // The router's constructor makes a home page, so nothing here may count on an application
    // being there already.
    HomeContext context;
    // Each call makes a new session object that belongs to the caller; null means there is no
    // application to read from.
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
        // `pin` chooses the label alone. What the tap does is already settled in `run`.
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
            // Looked up again and not taken from `application` above: the panel calls this long
            // after the function has returned.
            if (App* app = appOrNull()) {
                if (auto* provider = app->router().routeInformationProvider()) {
                    provider->pushUrl(QUrl(path));
                }
            }
        };
        // Copied because `link` is only a reference for the length of this call, while the panel's
        // actions go on using the function.
        auto selectDetail = link.selectDetail;
        const auto showRoute = [open, selectDetail](const QString& path) {
            // Without a place for details the path is opened as an ordinary route.
            if (!selectDetail) {
                open(path);
                return;
            }
            // Parsed here because the home needs the screen itself, not a pushed route. A path
            // that the route table refuses gives no screen, and the tap then does nothing.
            if (auto screen = makeAppRouteParser()->parseRouteInformation(QUrl(path))) {
                selectDetail(std::move(screen));
            }
        };
        ContactsPanel::Actions actions;
        actions.showDetail = [showRoute](ContactsDetail detail) {
            // Every kind other than a profile counts as a group: a profile with the id 42 becomes
            // "/u/42" and a group with the id 42 "/g/42".
            showRoute((detail.kind == ContactsDetail::Kind::profile ? QStringLiteral("/u/%1")
                                                                    : QStringLiteral("/g/%1"))
                          .arg(detail.id));
        };
        actions.openChat = [](const QString& dialogId) {
            if (App* app = appOrNull()) {
                app->openChatById(dialogId);
            }
        };
        // These two use `open` and not `showRoute`, so they are pushed as routes even where
        // details can show beside the list.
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
                // A settings entry may have no screen to show, and neither target below is given a
                // null one.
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
        // Both are needed: one tells when the shown detail changes, the other tells which it is.
        if (link.shownChanges && link.shownDetail) {
            // Becomes null when the widget is deleted, so a late notification finds nothing to
            // mark.
            QPointer<SettingsPanel> guarded = panel;
            auto shown = link.shownDetail;
            const auto markShown = [guarded, shown] {
                if (guarded) {
                    guarded->setShownDetail(shown());
                }
            };
            // The emitter belongs to the caller and can outlive the panel, so the subscription is
            // tied to the panel and ends with it.
            vexo::disposeBy(vexo::subscribe(*link.shownChanges, markShown),
                            vexo::lifetimeOf(*panel));
            // Marks the detail that is already showing when the panel is built; the subscription
            // covers the later changes.
            markShown();
        }
        return panel;
    };
    context.chatOf = [](const vexo::Screen& screen) -> std::optional<QString> {
        if (const auto* chat = dynamic_cast<const ChatPage*>(&screen)) {
            return chat->dialogId();
        }
        // Tells the home that the screen is not a chat.
        return std::nullopt;
    };
    context.drop = []() -> vexo::XDrop* {
        App* application = appOrNull();
        return application ? application->drop() : nullptr;
    };
    // Captures a copy of `context.toast` as it is at this point, so that member has to be assigned
    // further up. Moved above it, this would capture an empty function.
    context.sendDroppedFiles = [toast = context.toast](const QString& dialogId,
                                                       const QList<vexo::XDropFile>& items) {
        // Photos and videos go through the compose page, as the same drop on the open chat does;
        // what it confirms is queued in the dialog of the row.
        const ChatAttachmentServices services = chatAttachmentServices(appAttachmentWiring(toast));
        // An empty function means that drops cannot be sent at present.
        if (!services.sendDrops) {
            return;
        }
        ChatDropHooks hooks;
        // The hooks own copies of all they use, because `services` is local to this call and the
        // sending goes on after it returns.
        hooks.composeAndSend = [compose = services.compose, send = services.send,
                                dialogId](std::vector<ChatComposeItem> media) -> QCoro::Task<bool> {
            if (!compose) {
                // Reports that nothing was sent.
                co_return false;
            }
            ChatComposeSends sends;
            sends.enqueue = [send, dialogId](std::vector<ChatComposeItem> composed)
                -> QCoro::Task<std::vector<std::optional<QString>>> {
                // Taken before the first wait: the closure may go while the sends run.
                const auto queue = send;
                const QString dialog = dialogId;
                // Sized at the start so that each id keeps the position of its item. If the second
                // of three items gets no id, the result is an id, an empty entry and an id. With
                // no queue function the loop never starts and all entries stay empty.
                std::vector<std::optional<QString>> ids(composed.size());
                for (std::size_t i = 0; i < composed.size() && queue; ++i) {
                    const ChatComposeItem& item = composed[i];
                    auto sending =
                        queue(dialog, ChatOutgoingFile{item.isVideo ? ChatOutgoingKind::video
                                                                    : ChatOutgoingKind::photo,
                                                       item.path, item.name, item.isTemporaryCopy,
                                                       std::nullopt, item.prepared, item.caption});
                    // Waits for one item before queueing the next, so the items enter the dialog
                    // in the order composed. `item` stays valid across the wait because the vector
                    // is a parameter held by the coroutine.
                    ids[i] = co_await std::move(sending);
                }
                co_return ids;
            };
            // No chat of the row shows the bubbles: the page closes without a flight.
            sends.bubbleFor = [](const QString&) -> std::optional<QRectF> { return std::nullopt; };
            auto composing = compose(std::move(media), std::move(sends));
            co_return co_await std::move(composing);
        };
        // Nobody waits for the result, so the task is left to run by itself.
        vexo::detach(services.sendDrops(dialogId, items, std::move(hooks)));
    };
    return context;
}

} // namespace

// The returned function captures nothing, so a run in progress does not depend on the function
// object staying alive.
std::function<QCoro::Task<void>()> appSessionReconnect() {
    return []() -> QCoro::Task<void> {
        App* application = appOrNull();
        // Held as a shared pointer across the wait: the account may be replaced while it
        // reconnects and has to last until the call returns. One that is already gone is left
        // alone.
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
        // A link can name any dialog, so its id is checked against the account first; null tells
        // the page that there is no such chat.
        if (!AccountChatDialog::holds(graph, dialogId)) {
            return nullptr;
        }
        // The dialog shares ownership of the account, so a page left open after a change of
        // account still has the one it was made for.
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
        // An account that is not bound offers no composing, and the page gets null as it does
        // without an application.
        if (!application || !application->session().account().bound()) {
            return nullptr;
        }
        return accountChatComposing(application->session().account().shared_from_this(), dialogId);
    };
    // Unlike the callbacks, these are plain pointers taken once and not owned by the context. A
    // context built without an application keeps whatever the two fields held by default.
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
        // Checked first, so that the dialogs service is not asked for a dialog the account does
        // not hold. False means nothing was cancelled.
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
        // The application is tested before parsing because both the route builders and the push
        // need it. A refused path gives null and leaves the chat as it is.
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
        // The lambda captures nothing and takes all it needs as parameters, which are copied into
        // the coroutine. Captures would be lost at the end of this statement, when the lambda
        // object is destroyed while the coroutine is still waiting.
        vexo::detach(
            [](std::shared_ptr<AccountSession> account, QString id, auto push) -> QCoro::Task<> {
                const auto gid = co_await chatGroupToOpen(account, std::move(id));
                App* app = appOrNull();
                // The user can have changed accounts during the wait, and the group id means
                // something only in the account it came from. Comparing addresses works because
                // `account` keeps the old object alive, so its address cannot have been taken by a
                // new one.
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
    // Has to come after `context.toast` is set, since its value is copied here.
    context.attachments = chatAttachmentServices(appAttachmentWiring(context.toast));
    return context;
}

// Used for the router's own home and for the "/" route, so each of them gets a page with a fresh
// context.
std::shared_ptr<vexo::Screen> makeHomePage() {
    return std::make_shared<HomePage>(appHomeContext());
}

} // namespace tovik
