/*
 * Answers what the display mapping asks about the account and its dialogs, straight from the
 * dialog services. One account view resolves users and pinned messages; a message source adds one
 * dialog's bloc, the outgoing queue and the links stored with messages. The display at the end
 * owns the account view and lends it by reference to each source it makes. Wording is left to the
 * free preview and system line functions, which receive the account view to look things up. The
 * only state kept here is each source's cache of links.
 */
#include "app/models/dialog_display.h"

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/pin_store.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/models/previews.h"

#include <algorithm>

namespace tovik {

// ---- the account

std::optional<std::int64_t> DialogAccountView::ownUid() const {
    const auto& user = _services.account.auth().user();
    if (!user) {
        return std::nullopt;
    }
    return user->uid();
}

const proto::User* DialogAccountView::knownUser(std::int64_t uid) const {
    return _services.peers.users.knownUser(uid);
}

std::optional<QString> DialogAccountView::pinnedPreview(const QString& dialogId,
                                                        std::int64_t messageId,
                                                        const AppLocalizations& l10n) const {
    // Only a dialog that already has a bloc can answer; for others there is no preview.
    DialogBloc* bloc = _services.dialogs.existingBloc(dialogId);
    if (bloc == nullptr) {
        return std::nullopt;
    }
    const auto pinned = bloc->pins().message(messageId);
    // A deleted message counts as no pinned message at all, so the caller needs no check of its
    // own.
    if (!pinned || pinned->deleted()) {
        return std::nullopt;
    }
    return tovik::previewOf(*pinned, *this, l10n, bloc->dialog());
}

// ---- one dialog

std::int64_t DialogMessageSource::ownUid() const {
    return _services.ownUid();
}

const proto::User* DialogMessageSource::knownUser(std::int64_t uid) const {
    return _account.knownUser(uid);
}

const proto::Dialog& DialogMessageSource::dialog() const {
    return _bloc.dialog();
}

// Searches the bloc's messages from the front, so the cost grows with their number. The result
// points at the list's own element and not at a copy: a change to that list may invalidate it.
const proto::Message* DialogMessageSource::heldMessage(std::int64_t messageId) const {
    // Zero and negative ids are refused before the search, so they find nothing even if a held
    // message carries such an id.
    if (messageId <= 0) {
        return nullptr;
    }
    const auto& held = _bloc.messages();
    const auto found = std::find_if(held.begin(), held.end(), [&](const proto::Message& m) {
        return m.messageId() == messageId;
    });
    return found == held.end() ? nullptr : &*found;
}

// Asks the cache first, then the account database, and remembers what the database said. Both
// answers count only if the content they belong to equals the message's present bytes.
std::optional<QList<UrlMatch>>
DialogMessageSource::linkSpansOf(const proto::Message& message) const {
    // Links are looked for in normal messages only; an edit record's new text finds its own.
    if (message.messageId() <= 0 || message.type() != proto::MessageType::normal) {
        return std::nullopt;
    }
    const QByteArray content = message.content().toByteArray();
    // The id alone is not enough: when content changes under the same id, the old entry fails the
    // comparison and the insert below replaces it.
    const auto cached = _links.constFind(message.messageId());
    if (cached != _links.constEnd() && cached->content == content) {
        return cached->links;
    }
    auto& account = _services.account;
    // This must come before the database is touched. Returning without caching also matters: a
    // later call, made once the account is bound, still gets to ask the database.
    if (!account.bound() || account.retired()) {
        return std::nullopt;
    }
    // Starts without links and stays so when the database has no such message or holds other
    // content. That answer is cached too, so repeated calls for unchanged content do not query
    // again.
    FoundLinks found{content, std::nullopt};
    if (const auto stored = account.db().getMessage(_bloc.dialogId(), message.messageId());
        stored && stored->message.content().toByteArray() == content) {
        found.links = stored->linkSpans;
    }
    _links.insert(message.messageId(), found);
    return found.links;
}

bool DialogMessageSource::draws(const proto::Message& message) const {
    return _bloc.draws(message);
}

std::optional<PendingSendState>
DialogMessageSource::pendingStateFor(const QString& clientMessageId) const {
    // The services may have no queue; then no message is pending and, below, no edit is in flight.
    return _services.queue ? _services.queue->stateFor(clientMessageId) : std::nullopt;
}

std::optional<QByteArray> DialogMessageSource::editInFlight(std::int64_t messageId) const {
    return _services.queue ? _services.queue->editInFlight(messageId) : std::nullopt;
}

std::optional<QString> DialogMessageSource::previewOf(const proto::Message& message,
                                                      const AppLocalizations& l10n) const {
    // The namespace must be spelled out: inside this class the plain name finds the member, which
    // hides the free function.
    return tovik::previewOf(message, _account, l10n, _bloc.dialog());
}

std::optional<SystemLine> DialogMessageSource::systemLine(const proto::Message& message,
                                                          const AppLocalizations& l10n) const {
    return systemMessageLine(systemMessageOf(message), _account, l10n, _bloc.dialog());
}

// ---- the dialogs' display

namespace {

// Keeps no dialog of its own: the bloc or dialog record comes with each call, so one object serves
// every dialog of the services.
class ModelDialogDisplay final : public DialogDisplay {
public:
    explicit ModelDialogDisplay(DialogServices& services)
        : _services(services), _account(services) {}

    std::shared_ptr<const MessageSource> messageSource(DialogBloc& bloc) const override {
        // The source holds references to the bloc, the services and this object's account view.
        // Sharing the pointer keeps none of them alive, so all three must outlive it. Each call
        // starts with an empty link cache.
        return std::make_shared<DialogMessageSource>(bloc, _services, _account);
    }

    std::optional<QString> previewOf(DialogBloc& bloc, const proto::Message& message,
                                     const AppLocalizations& l10n) const override {
        return tovik::previewOf(message, _account, l10n, bloc.dialog());
    }

    QString previewText(DialogBloc& bloc, const AppLocalizations& l10n) const override {
        return tovik::previewText(newest(bloc, l10n), _account, l10n, bloc.dialog());
    }

    std::optional<std::int64_t> previewSenderUid(DialogBloc& bloc,
                                                 const AppLocalizations& l10n) const override {
        return tovik::previewSenderUid(newest(bloc, l10n), _account, l10n, bloc.dialog());
    }

    bool systemLineShows(const proto::Message& message,
                         const proto::Dialog& dialog) const override {
        return systemLineOf(systemMessageOf(message), _account, dialog).has_value();
    }

private:
    // The preview's text and its sender both start from this choice, so for an unchanged bloc they
    // describe the same message.
    std::optional<DialogPreview> newest(DialogBloc& bloc, const AppLocalizations& l10n) const {
        return dialogPreview(
            bloc.messages(), [&bloc](const proto::Message& m) { return bloc.draws(m); }, _account,
            l10n, bloc.dialog());
    }

    DialogServices& _services;
    DialogAccountView _account;
};

} // namespace

std::unique_ptr<DialogDisplay> makeDialogDisplay(DialogServices& services) {
    return std::make_unique<ModelDialogDisplay>(services);
}

} // namespace tovik
