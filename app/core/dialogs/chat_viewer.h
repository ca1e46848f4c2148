#pragma once

#include <cstdint>

namespace tovik {

// What a dialog state asks of the view that shows the dialog right now (the chat screen or the
// chat peek), so that it marks read only what the user can see.
class ChatViewer {
public:
    virtual ~ChatViewer() = default;

    // Whether the stream shows its newest end.
    virtual bool isAtBottom() const = 0;
    // The highest message id among the message rows now visible, 0 when none.
    virtual std::int64_t maxVisibleMessageId() const = 0;
};

} // namespace tovik
