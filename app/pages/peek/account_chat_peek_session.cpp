#include "app/pages/peek/account_chat_peek_session.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/dialogs/outgoing_records.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/message_mapper.h"
#include "vexo/src/core/detach.h"

#include <QHash>

#include <stdexcept>

namespace tovik {

AccountChatPeekSession::AccountChatPeekSession(AppSession& session, QString dialogId)
    : _session(session), _graph(session.accountPtr()), _dialogId(std::move(dialogId)) {
    if (!_graph || !_graph->bound() || _graph->gone()) {
        throw std::logic_error("no signed-in account for the peek");
    }
    DialogsService& dialogs = _graph->dialogServices().dialogs;
    if (!dialogs.listed(_dialogId)) {
        throw std::logic_error("the peek's dialog is not listed");
    }
    _bloc = &dialogs.blocFor(_dialogId);
    _bloc->hydrateFromDb();
}

vexo::Emitter& AccountChatPeekSession::changes() {
    return *_bloc;
}

bool AccountChatPeekSession::current() const {
    return _session.accountPtr() == _graph && !_graph->gone();
}

std::int64_t AccountChatPeekSession::ownUid() const {
    return _graph->boundUid().value_or(0);
}

std::vector<PeekEntry> AccountChatPeekSession::entries(const AppLocalizations& texts) {
    std::vector<PeekEntry> entries;
    if (!current()) {
        return entries;
    }
    const MessageSource& source = _bloc->messageSource();
    const MessageMapper mapper(source, texts);
    const auto& held = _bloc->messages();
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const proto::Message& record = *it;
        if (!_bloc->draws(record)) {
            continue;
        }
        PeekEntry entry;
        entry.key = record.messageId() != 0
                        ? record.messageId()
                        : -static_cast<std::int64_t>(qHash(record.clientMessageId()) & 0x7fffffff);
        entry.timeMs = record.timestamp();
        if (record.type() == proto::MessageType::system) {
            entry.systemText = source.previewOf(record, texts).value_or(QString());
        } else {
            entry.message = mapper.toMessage(record);
            entry.status = mapper.statusOf(record);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void AccountChatPeekSession::send(const QString& text, std::vector<proto::TextEntity> entities) {
    if (!current()) {
        return;
    }
    vexo::detach(_bloc->enqueueMessage(EnqueueMessage::text(text, std::move(entities))));
}

} // namespace tovik
