#pragma once

#include "app/core/dialogs/dialog_services.h"
#include "app/models/message_mapper.h"
#include "app/models/system_lines.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace tovik {

// The account as system lines, previews and the display mapping see it: the signed-in user, the
// users the user service holds (the account database answers while none is plugged in) and the
// pinned messages of the dialogs that have a state.
class DialogAccountView final : public AccountView {
public:
    explicit DialogAccountView(DialogServices& services) : _services(services) {}

    std::optional<std::int64_t> ownUid() const override;
    // The pointer stays valid while this view lives.
    const proto::User* knownUser(std::int64_t uid) const override;
    std::optional<QString> pinnedPreview(const QString& dialogId, std::int64_t messageId,
                                         const AppLocalizations& l10n) const override;

private:
    DialogServices& _services;
};

// One dialog as its messages are mapped for display: its record, its held messages with the
// links found when they were stored, and the outgoing queue's view of its own messages.
class DialogMessageSource final : public MessageSource {
public:
    DialogMessageSource(DialogBloc& bloc, DialogServices& services, const AccountView& account)
        : _bloc(bloc), _services(services), _account(account) {}

    std::int64_t ownUid() const override;
    const proto::User* knownUser(std::int64_t uid) const override;
    const proto::Dialog& dialog() const override;
    const proto::Message* heldMessage(std::int64_t messageId) const override;
    // Only a normal message's stored links serve, and only while the held record shows the
    // content they were found in; otherwise the text finds its links itself.
    std::optional<QList<UrlMatch>> linkSpansOf(const proto::Message& message) const override;
    bool draws(const proto::Message& message) const override;
    std::optional<PendingSendState> pendingStateFor(const QString& clientMessageId) const override;
    std::optional<QByteArray> editInFlight(std::int64_t messageId) const override;
    std::optional<QString> previewOf(const proto::Message& message,
                                     const AppLocalizations& l10n) const override;
    std::optional<SystemLine> systemLine(const proto::Message& message,
                                         const AppLocalizations& l10n) const override;

private:
    struct FoundLinks {
        QByteArray content;
        std::optional<QList<UrlMatch>> links;
    };

    DialogBloc& _bloc;
    DialogServices& _services;
    const AccountView& _account;
    mutable QHash<std::int64_t, FoundLinks> _links;
};

// The display of a graph's dialog services: `createDialogServices` takes it as its factory.
std::unique_ptr<DialogDisplay> makeDialogDisplay(DialogServices& services);

} // namespace tovik
