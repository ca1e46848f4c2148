#pragma once

#include "app/pages/chat/chat_message_row.h"
#include "app/pages/chat/chat_system_row.h"
#include "app/widgets/stream/stream_view.h"

#include <memory>

namespace tovik {

class StreamController;

// Builds the chat's rows for the stream: message rows, system lines, the joined divider, the
// removal notice, and the avatars of runs of other members.
class ChatSectionViews final : public StreamSectionViews {
public:
    ChatSectionViews(StreamController& stream, ChatRowSettings settings);
    ~ChatSectionViews() override;

    ChatRowSettings& settings() { return _settings; }

    QWidget* build(StreamSection& section, QWidget* recycled) override;
    QWidget* buildAvatar(StreamSection& oldest) override;

private:
    std::shared_ptr<StreamSection> shared(const StreamSection& section) const;

    StreamController& _stream;
    ChatRowSettings _settings;
};

} // namespace tovik
