#pragma once

#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/support/run_task.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace tovik::test {

// Sends a text with its entities as the signed-in user of `from`, straight to the service (past
// the outgoing queue): the id the service gave it.
inline std::int64_t sendTextAs(AccountSession& from, const QString& dialogId, const QString& text,
                               std::vector<proto::TextEntity> entities = {}) {
    proto::Text body;
    body.setText(text);
    body.setEntities(std::move(entities));
    proto::Message message;
    message.setDialogId(dialogId);
    message.setContent(
        proto::Content(proto::Content::Fields{.content = proto::ContentContentText{body}})
            .toBytes());
    proto::SendMessageReq request;
    request.setMessage(message);
    return runTask(from.client().sendMessage(request)).message().messageId();
}

// The text of a message whose content is a text; empty for any other.
inline QString textOfMessage(const proto::Message& message) {
    const std::optional<proto::Content> content = proto::contentOf(message.content().toByteArray());
    const auto* text =
        content ? std::get_if<proto::ContentContentText>(&content->content()) : nullptr;
    return text ? text->text.text() : QString();
}

} // namespace tovik::test
