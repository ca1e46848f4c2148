#include "app/shell/chat_envelope_wiring.h"

#include "app/core/envelopes/envelope_service.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/shell/app.h"
#include "app/widgets/buttons.h"
#include "app/widgets/message/assets/asset_actions.h"
#include "app/widgets/toast.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/x_app.h"
#include "vexo/src/navi/x_router.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace tovik {
namespace {

// The signed-in account's envelopes, users and members for the envelope screens.
class AccountEnvelopeSession final : public EnvelopeSession {
public:
    explicit AccountEnvelopeSession(std::weak_ptr<AccountSession> account)
        : _account(std::move(account)) {}

    bool current() const override {
        const auto graph = _account.lock();
        App* app = appOrNull();
        return graph && !graph->gone() && app && app->session().accountPtr() == graph;
    }

    std::int64_t myUid() const override {
        const auto graph = _account.lock();
        return graph ? graph->boundUid().value_or(0) : 0;
    }

    QDateTime now() const override { return vexo::clock().now(); }

    QCoro::Task<proto::Lottery> create(EnvelopeDraft draft) override {
        EnvelopeService& envelopes = service();
        // Each call in a statement of its own: g++ 12 destroys the temporaries of an awaiting
        // full expression twice, and the dialog id's text would lose a reference it still has.
        auto creating = envelopes.create(
            EnvelopeService::NewEnvelope{draft.amount, draft.dialogId, draft.includeSender,
                                         draft.lucky, draft.title, draft.shares});
        co_return co_await std::move(creating);
    }

    QCoro::Task<proto::Lottery> draw(proto::Lottery lottery) override {
        EnvelopeService& envelopes = service();
        auto drawing = envelopes.draw(std::move(lottery));
        co_return co_await std::move(drawing);
    }

    vexo::Unsubscribe watch(const QString& dialogId, std::int64_t messageId,
                            std::function<void(Lottery)> changed) override {
        const auto graph = _account.lock();
        auto* envelopes =
            graph && !graph->gone() ? graph->services().find<EnvelopeService>() : nullptr;
        if (!envelopes) {
            changed(nullptr);
            return [] {};
        }
        EnvelopeService::LiveEnvelope& live = envelopes->watch(dialogId, messageId);
        changed(live.value());
        vexo::Unsubscribe stop = vexo::subscribe(live, [&live, changed] { changed(live.value()); });
        // The watched value lives as long as the graph: stop only while it does.
        return [weak = _account, stop] {
            if (const auto alive = weak.lock()) {
                stop();
            }
        };
    }

    void read(const QString& dialogId, std::int64_t messageId) override {
        const auto graph = _account.lock();
        if (auto* envelopes =
                graph && !graph->gone() ? graph->services().find<EnvelopeService>() : nullptr) {
            vexo::detach(envelopes->read(dialogId, messageId));
        }
    }

    std::optional<int> cachedMembers(std::int64_t gid) const override {
        const auto graph = _account.lock();
        auto* members =
            graph && !graph->gone() ? graph->services().find<GroupMembersService>() : nullptr;
        if (!members) {
            return std::nullopt;
        }
        const auto cached = members->cached(gid);
        if (!cached || cached->empty()) {
            return std::nullopt;
        }
        return static_cast<int>(cached->size());
    }

    QCoro::Task<int> members(std::int64_t gid) override {
        const auto graph = _account.lock();
        auto* members =
            graph && !graph->gone() ? graph->services().find<GroupMembersService>() : nullptr;
        if (!members) {
            throw std::runtime_error("the account is gone");
        }
        const auto list = co_await members->list(gid);
        co_return list ? static_cast<int>(list->size()) : 0;
    }

    QString nickname(std::int64_t uid) const override {
        const auto graph = _account.lock();
        const auto* users =
            graph && !graph->gone() ? graph->services().find<UserService>() : nullptr;
        return displayName(users ? users->user(uid) : nullptr, uid);
    }

    EnvelopeAvatar avatar(std::int64_t uid) const override {
        const auto graph = _account.lock();
        const auto* users =
            graph && !graph->gone() ? graph->services().find<UserService>() : nullptr;
        const proto::User* user = users ? users->user(uid) : nullptr;
        if (!user) {
            return {};
        }
        return {proto::avatarFile(*user), proto::isBot(user)};
    }

    void hydrate(std::vector<std::int64_t> uids, std::function<void()> loaded) override {
        const auto graph = _account.lock();
        auto* users = graph && !graph->gone() ? graph->services().find<UserService>() : nullptr;
        if (!users || uids.empty()) {
            return;
        }
        vexo::detach([](UserService& service, std::weak_ptr<AccountSession> weak,
                        std::vector<std::int64_t> wanted,
                        std::function<void()> done) -> QCoro::Task<void> {
            auto hydrating = service.hydrate(std::move(wanted));
            const bool any = co_await std::move(hydrating);
            if (any && !weak.expired() && done) {
                done();
            }
        }(*users, _account, std::move(uids), std::move(loaded)));
    }

    QString writeTemporary(const QString& name, const QByteArray& text) override {
        const QString folder = PrivateTempRoot::open().folder(QStringLiteral("exports"));
        const QString path = QDir(folder).filePath(name);
        // Our own earlier export of the same name gives way to the new one.
        QFile::remove(path);
        QString error;
        const auto file = PrivateTempRoot::createExclusive(path, &error);
        if (!file || file->write(text) != text.size() || !file->flush()) {
            throw std::runtime_error(error.isEmpty() ? std::string("short write")
                                                     : error.toStdString());
        }
        file->close();
        return path;
    }

    QCoro::Task<EnvelopeSaveOutcome> saveCopy(QString path, QString mimeType) override {
        // The save dialog of the host the application runs in.
        App* app = appOrNull();
        ChannelFileExportPlatform platform(app ? app->environment().messenger : nullptr);
        try {
            auto saving = platform.saveCopy(path, mimeType);
            const FileSaveStatus status = co_await std::move(saving);
            if (status == FileSaveStatus::denied) {
                // Refused storage access is a save that failed, not one the user called off.
                co_return EnvelopeSaveOutcome::failed;
            }
            co_return status == FileSaveStatus::saved ? EnvelopeSaveOutcome::saved
                                                      : EnvelopeSaveOutcome::cancelled;
        } catch (const std::exception& error) {
            qDebug().noquote() << "[envelope] saveCopy failed:" << error.what();
            co_return EnvelopeSaveOutcome::failed;
        }
    }

private:
    EnvelopeService& service() const {
        const auto graph = _account.lock();
        auto* envelopes =
            graph && !graph->gone() ? graph->services().find<EnvelopeService>() : nullptr;
        if (!envelopes) {
            throw std::runtime_error("the account is gone");
        }
        return *envelopes;
    }

    std::weak_ptr<AccountSession> _account;
};

// The envelope screens' session over one account graph (held weakly: after a logout every
// call is refused or answers nothing).
std::shared_ptr<EnvelopeSession> accountEnvelopeSession(std::weak_ptr<AccountSession> account) {
    return std::make_shared<AccountEnvelopeSession>(std::move(account));
}

void appToast(const QString& text, std::optional<ToastAction> action = std::nullopt) {
    if (App* app = appOrNull()) {
        app->toast().show(text, std::move(action));
    }
}

void openEnvelopeResults(proto::Lottery lottery) {
    App* app = appOrNull();
    if (!app || !app->session().account().bound()) {
        return;
    }
    auto screen = std::make_shared<EnvelopeResultsScreen>(
        accountEnvelopeSession(app->session().accountPtr()), std::move(lottery));
    screen->toast = [](const QString& text) { appToast(text); };
    app->router().push(std::move(screen));
}

// A card over the chat where the window has room for it; a page over the whole of a narrow or
// short window.
EnvelopeSheetForm sheetFormFor(App& app) {
    const QWidget* window = app.overlayKey().overlay.data();
    return !window || isWideScreenFor(*window) ? EnvelopeSheetForm::card : EnvelopeSheetForm::page;
}

void openEnvelopeSheet(const Envelope& envelope, const QString& bubbleKey,
                       std::shared_ptr<Member> sender) {
    App* app = appOrNull();
    if (!app || !app->session().account().bound()) {
        return;
    }
    const QString senderName = sender ? sender->name : QString();
    const std::int64_t senderUid = sender ? sender->uid : envelope.lottery().ownerUid();
    auto screen = std::make_shared<EnvelopeSheetScreen>(
        accountEnvelopeSession(app->session().accountPtr()), bubbleKey, envelope, senderName,
        senderUid, [](proto::Lottery lottery) { openEnvelopeResults(std::move(lottery)); },
        sheetFormFor(*app));
    screen->toast = [](const QString& text, std::optional<ToastAction> action) {
        appToast(text, std::move(action));
    };
    app->router().push(std::move(screen));
}

// A tapped bubble: the record first when the bubble has none, then the sheet while a share can
// be drawn, else the results.
QCoro::Task<void> openTappedEnvelope(std::weak_ptr<AccountSession> account, QString dialogId,
                                     std::int64_t messageId, QString bubbleKey,
                                     std::shared_ptr<Member> sender,
                                     std::optional<Envelope> envelope) {
    if (!envelope) {
        const auto graph = account.lock();
        auto* envelopes =
            graph && !graph->gone() ? graph->services().find<EnvelopeService>() : nullptr;
        if (!envelopes) {
            co_return;
        }
        proto::Lottery lottery;
        auto fetching = envelopes->fetch(dialogId, messageId);
        try {
            lottery = co_await std::move(fetching);
        } catch (const RpcException&) {
            appToast(rpcErrorText(l10n(), std::current_exception()));
            co_return;
        }
        const auto still = account.lock();
        if (!still || still->gone()) {
            co_return;
        }
        envelope = Envelope::of(lottery, vexo::clock().now(), still->boundUid().value_or(0));
        if (!envelope) {
            co_return;
        }
    }
    if (std::holds_alternative<EnvelopeUnclaimed>(envelope->state())) {
        openEnvelopeSheet(*envelope, bubbleKey, std::move(sender));
    } else {
        openEnvelopeResults(envelope->lottery());
    }
}

} // namespace

ChatEnvelopeHooks appChatEnvelopeHooks() {
    ChatEnvelopeHooks hooks;
    hooks.follow =
        [](const QString& dialogId, std::int64_t messageId,
           std::function<void(ChatEnvelopeHooks::Lottery)> changed) -> vexo::Unsubscribe {
        App* app = appOrNull();
        if (!app || !app->session().account().bound()) {
            changed(nullptr);
            return [] {};
        }
        auto session = accountEnvelopeSession(app->session().accountPtr());
        // Each bubble that shows refreshes its record from the service.
        session->read(dialogId, messageId);
        return session->watch(dialogId, messageId, std::move(changed));
    };
    hooks.open = [](MessageSection& section, std::optional<Envelope> envelope) {
        App* app = appOrNull();
        const auto& part = section.message().content.envelope;
        if (!app || !part || !app->session().account().bound()) {
            return;
        }
        vexo::detach(openTappedEnvelope(app->session().accountPtr(), part->dialogId,
                                        part->messageId, chatEnvelopeBubbleKey(section),
                                        section.message().sender, std::move(envelope)));
    };
    hooks.hidden = [](const QString& bubbleKey) { return envelopeFlights().takes(bubbleKey); };
    hooks.hiding = &envelopeFlights();
    hooks.place = [](const QString& bubbleKey, EnvelopeFlights::Where where) {
        return envelopeFlights().place(bubbleKey, std::move(where));
    };
    return hooks;
}

void openAppEnvelopeForm(const QString& dialogId, std::int64_t gid, ChatEnvelopeLander land) {
    App* app = appOrNull();
    if (!app || !app->session().account().bound()) {
        return;
    }
    auto screen = std::make_shared<EnvelopeFormScreen>(
        accountEnvelopeSession(app->session().accountPtr()), dialogId, gid,
        [land = std::move(land)](std::int64_t messageId) -> QCoro::Task<QString> {
            const EnvelopeBubbleSlot slot = co_await land(messageId);
            co_return slot.bubbleKey;
        });
    screen->toast = [](const QString& text) { appToast(text); };
    app->router().push(std::move(screen));
}

} // namespace tovik
