/*
 * Connects the chat's envelope bubbles and the envelope form to the running application. A tap
 * runs a detached coroutine that fetches the record if the bubble has none, then pushes the draw
 * sheet or the results on the app's router; the sheet can go on to the results itself. The
 * application and its bound account are looked up when something is to open, and without them
 * nothing opens. Bubbles and sheet share a bubble key, by which the flight registry knows which
 * bubble to hide.
 */
#include "app/shell/chat_envelope_wiring.h"

#include "app/core/envelopes/envelope_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/envelopes/envelope_form_page.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/shell/account_envelope_session.h"
#include "app/shell/app.h"
#include "app/widgets/toast.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/x_app.h"
#include "vexo/src/navi/x_router.h"

namespace tovik {
namespace {

// Looks the application up at call time because screens keep this as their toast callback; with no
// application the text is dropped.
void appToast(const QString& text, std::optional<ToastAction> action = std::nullopt) {
    if (App* app = appOrNull()) {
        app->toast().show(text, std::move(action));
    }
}

// Checks the application and account again although its callers did, because the sheet may call it
// long after it was opened, when the user may have signed out.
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

void openEnvelopeSheet(const Envelope& envelope, const QString& bubbleKey,
                       std::shared_ptr<Member> sender) {
    App* app = appOrNull();
    if (!app || !app->session().account().bound()) {
        return;
    }
    const QString senderName = sender ? sender->name : QString();
    // Without a known sender the sheet gets an empty name and the uid of the lottery's owner, so
    // it still has somebody to refer to.
    const std::int64_t senderUid = sender ? sender->uid : envelope.lottery().ownerUid();
    auto screen = std::make_shared<EnvelopeSheetScreen>(
        accountEnvelopeSession(app->session().accountPtr()), bubbleKey, envelope, senderName,
        senderUid, [](proto::Lottery lottery) { openEnvelopeResults(std::move(lottery)); },
        // The chat keeps the envelope's own context in view: a card over the dimmed chat,
        // whatever the window's size.
        EnvelopeSheetForm::card);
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
                                     std::optional<Envelope> envelope,
                                     ChatEnvelopeHooks::StillShown stillShown) {
    if (!envelope) {
        // Lives to the end of this block and so keeps the session, and the service found in it,
        // alive while the fetch is awaited.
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
        // The session may have ended during the wait, so it is checked anew. An empty `stillShown`
        // counts as still shown.
        const auto still = account.lock();
        // Nothing opens over whatever shows once the chat of the tapped bubble went.
        if (!still || still->gone() || (stillShown && !stillShown())) {
            co_return;
        }
        envelope = Envelope::of(lottery, vexo::clock().now(), still->boundUid().value_or(0));
        // A record that yields no envelope ends the tap without opening a screen.
        if (!envelope) {
            co_return;
        }
    }
    // An unclaimed envelope opens the sheet; any other state goes to the results. An envelope the
    // bubble already had is judged by the state it came with, without a fetch.
    if (std::holds_alternative<EnvelopeUnclaimed>(envelope->state())) {
        openEnvelopeSheet(*envelope, bubbleKey, std::move(sender));
    } else {
        openEnvelopeResults(envelope->lottery());
    }
}

} // namespace

// The hooks keep no account of their own: following and opening look up the current one when
// called, so one set of hooks serves across sign-ins.
ChatEnvelopeHooks appChatEnvelopeHooks() {
    ChatEnvelopeHooks hooks;
    hooks.follow =
        [](const QString& dialogId, std::int64_t messageId,
           std::function<void(ChatEnvelopeHooks::Lottery)> changed) -> vexo::Unsubscribe {
        App* app = appOrNull();
        if (!app || !app->session().account().bound()) {
            // Without an account the bubble is told at once, before this returns, that there is no
            // record. The empty unsubscribe lets the caller call the result in both cases.
            changed(nullptr);
            return [] {};
        }
        auto session = accountEnvelopeSession(app->session().accountPtr());
        // Each bubble that shows refreshes its record from the service.
        session->read(dialogId, messageId);
        return session->watch(dialogId, messageId, std::move(changed));
    };
    hooks.open = [](MessageSection& section, std::optional<Envelope> envelope,
                    ChatEnvelopeHooks::StillShown stillShown) {
        App* app = appOrNull();
        const auto& part = section.message().content.envelope;
        if (!app || !part || !app->session().account().bound()) {
            return;
        }
        // The coroutine's parameters are values, so the ids, the key and the sender are copied out
        // of `section` here; the section may go away while the fetch runs.
        vexo::detach(openTappedEnvelope(app->session().accountPtr(), part->dialogId,
                                        part->messageId, chatEnvelopeBubbleKey(section),
                                        section.message().sender, std::move(envelope),
                                        std::move(stillShown)));
    };
    // This and the two hooks below use the one registry of flights. Its keys must match the key
    // the tap above passes to the sheet, or the wrong bubble would be hidden.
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
    // The form wants the bubble's key alone, while `land` gives a whole slot; the lambda waits for
    // the slot and passes on its key.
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
