/*
 * Builds links to single messages and opens them. MessageLinkOpener::open gets a source and hands
 * it to resolveMessageLink, which tries the local steps first: the listed dialog, then the held
 * message, and only then a fetch from the service. fetchLinkedMessage turns the expected service
 * errors into outcomes, and open turns the outcome into an opened chat or a toast.
 * AccountMessageLinkSource answers the questions from an account session that it keeps alive.
 */
#include "app/models/chat_actions/message_links.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/detach.h"

#include <QUrl>

namespace tovik {

QString messageLink(const QString& webHost, const QString& dialogId, std::int64_t messageId) {
    const auto segment = [](const QString& text) {
        // A slash is encoded too, so an id "a/b" becomes "a%2Fb" and stays one path segment.
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    // The three values go into one arg call, which fills the markers in a single pass. With
    // chained calls the "%2" of an encoded "%2F" would be taken for a marker.
    return QStringLiteral("https://%1/m/%2/%3")
        .arg(webHost, segment(dialogId), QString::number(messageId));
}

namespace {

enum class FetchFailure { none, denied, gone, offline };

// The parameters are taken by value, because the coroutine can be suspended past the life of the
// caller's variables.
QCoro::Task<LinkResolution> fetchLinkedMessage(std::shared_ptr<MessageLinkSource> source,
                                               proto::Dialog dialog, std::int64_t messageId) {
    std::optional<proto::Message> fetched;
    FetchFailure failure = FetchFailure::none;
    // Only these exception types become outcomes. Others leave the coroutine and reach the handler
    // in open.
    try {
        fetched = co_await source->fetch(dialog.dialogId(), messageId);
    } catch (const RpcServerException& error) {
        failure = error.code() == 403 ? FetchFailure::denied : FetchFailure::gone;
    } catch (const RpcUnimplementedException&) {
        failure = FetchFailure::gone;
    } catch (const RpcUnavailableException&) {
        failure = FetchFailure::offline;
    } catch (const RpcTimeoutException&) {
        failure = FetchFailure::offline;
    }
    switch (failure) {
    case FetchFailure::denied:
        co_return LinkDenied{};
    case FetchFailure::gone:
        co_return LinkGone{};
    case FetchFailure::offline:
        co_return LinkOffline{};
    case FetchFailure::none:
        break;
    }
    // An answer without a message and a message that the stream does not draw end the same way, so
    // the chat is never opened at a bubble that is not there.
    if (!fetched || !source->shows(dialog.dialogId(), *fetched)) {
        co_return LinkGone{};
    }
    co_return LinkOpened{std::move(dialog), messageId, false};
}

} // namespace

QCoro::Task<LinkResolution> resolveMessageLink(std::shared_ptr<MessageLinkSource> source,
                                               QString chatId, std::int64_t messageId) {
    std::optional<proto::Dialog> dialog = source->listedDialog(chatId);
    if (!dialog) {
        co_return LinkDenied{};
    }
    // A held message that does not show is not the end: it falls through to the fetch, which asks
    // the service for it.
    if (const auto held = source->held(chatId, messageId); held && source->shows(chatId, *held)) {
        co_return LinkOpened{std::move(*dialog), messageId, true};
    }
    // Asked only after the local lookup, so a held message opens even before the handshake is
    // done.
    if (!source->authenticated()) {
        co_return LinkOffline{};
    }
    co_return co_await fetchLinkedMessage(std::move(source), std::move(*dialog), messageId);
}

namespace {

class AccountMessageLinkSource final : public MessageLinkSource {
public:
    explicit AccountMessageLinkSource(std::shared_ptr<AccountSession> account)
        : _account(std::move(account)) {}

    std::optional<proto::Dialog> listedDialog(const QString& dialogId) const override {
        // resolveMessageLink calls this before held, shows and fetch, which go to the dialog
        // services without repeating the check.
        if (!_account->bound() || _account->gone()) {
            return std::nullopt;
        }
        if (const auto dialog = _account->dialogServices().dialogs.listed(dialogId)) {
            return *dialog;
        }
        return std::nullopt;
    }

    std::optional<proto::Message> held(const QString& dialogId, std::int64_t messageId) override {
        return bloc(dialogId).held(messageId);
    }

    bool shows(const QString& dialogId, const proto::Message& message) override {
        return bloc(dialogId).draws(message);
    }

    bool authenticated() const override {
        // The order matters: auth is not asked of a session that is gone.
        return !_account->gone() && _account->auth().handshakeDone();
    }

    QCoro::Task<std::optional<proto::Message>> fetch(QString dialogId,
                                                     std::int64_t messageId) override {
        // The graph is held by this source, and the source by the resolution.
        co_return co_await bloc(dialogId).fetchMessage(messageId);
    }

private:
    DialogBloc& bloc(const QString& dialogId) {
        return _account->dialogServices().dialogs.blocFor(dialogId);
    }

    std::shared_ptr<AccountSession> _account;
};

} // namespace

std::shared_ptr<MessageLinkSource>
accountMessageLinkSource(std::shared_ptr<AccountSession> account) {
    // A null account gives a null source, which open treats as nobody being signed in.
    if (!account) {
        return nullptr;
    }
    return std::make_shared<AccountMessageLinkSource>(std::move(account));
}

QCoro::Task<void> MessageLinkOpener::open(QString chatId, std::int64_t messageId) {
    std::shared_ptr<MessageLinkSource> source = _actions.source ? _actions.source() : nullptr;
    if (!source) {
        qDebug("[chat] message link dropped: nobody is signed in");
        co_return;
    }
    // The opener can be destroyed while the resolution is suspended, so the code after the await
    // goes through this weak pointer before it touches _actions.
    const auto self = vexo::weak(this);
    // Stays empty when the resolution throws, which keeps that case apart from the four regular
    // outcomes.
    std::optional<LinkResolution> resolution;
    try {
        resolution = co_await resolveMessageLink(std::move(source), chatId, messageId);
    } catch (const std::exception& error) {
        // Resolution fails only for faults outside the service calls; the link opens nothing.
        qDebug("[chat] message link failed: %s", error.what());
    }
    if (!self) {
        co_return;
    }
    if (!resolution) {
        // The empty label and empty function make a toast without a retry action.
        _actions.toast(l10n().somethingWentWrong(), {}, {});
        co_return;
    }
    if (const auto* opened = std::get_if<LinkOpened>(&*resolution)) {
        _actions.open(*opened);
    } else if (std::holds_alternative<LinkDenied>(*resolution)) {
        _actions.toast(l10n().chatAccessDenied(), {}, {});
    } else if (std::holds_alternative<LinkGone>(*resolution)) {
        _actions.toast(l10n().chatMessageNotFound(), {}, {});
    } else {
        // Only LinkOffline is left here. The retry holds the ids by value and the opener weakly,
        // so a tap after the opener is gone does nothing. Otherwise it starts a new open, which
        // asks for the source afresh.
        _actions.toast(l10n().noInternetConnection(), l10n().tapToRetry(),
                       [self, chatId, messageId] {
                           if (self) {
                               vexo::detach(self->open(chatId, messageId));
                           }
                       });
    }
}

} // namespace tovik
