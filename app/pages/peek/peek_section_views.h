#pragma once

#include "app/models/message.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_text_section.h"
#include "app/widgets/stream/stream_view.h"

#include <cstdint>
#include <optional>

namespace tovik {

// A message of the peek, as the stream lays it out.
class PeekMessageSection final : public StreamSection {
public:
    PeekMessageSection(Message message, MessageStatus status, std::int64_t timeMs)
        : StreamSection(timeMs, 40), message(std::move(message)), status(status) {}

    std::optional<std::int64_t> run() const override {
        return message.sender ? std::optional(message.sender->uid) : std::nullopt;
    }
    bool sameRun(const StreamSection& other) const override {
        return run() && other.run() == run() && other.key() == key();
    }

    const Message message;
    const MessageStatus status;
};

// Bubbles for messages and text rows for system lines; no menus, selection or retries.
class PeekSectionViews final : public StreamSectionViews {
public:
    PeekSectionViews(std::int64_t ownUid, MessageBubble::Actions links)
        : _ownUid(ownUid), _links(std::move(links)) {}

    QWidget* build(StreamSection& section, QWidget* recycled) override;

private:
    std::int64_t _ownUid;
    MessageBubble::Actions _links;
    StreamTextViews _lines;
};

} // namespace tovik
