// The chat's read marking from what its stream shows: while scrolling (at most every
// `kScrollMarkInterval`) up to the newest message in view, and everything shown once a scroll
// ends.

#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/stream/section_kinds.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>

namespace tovik {

// Scroll events may come on every frame, so marks are spaced out. `_lastScrollMark` is empty
// before the first mark, so the first scroll marks at once.
void ChatViewModel::onScroll() {
    if (!readsScroll()) {
        return;
    }
    const auto now = vexo::clock().monotonic();
    if (_lastScrollMark && now - *_lastScrollMark < kScrollMarkInterval) {
        return;
    }
    // The time is stored before the detached call starts, so a slow `markRead` doesn't let further
    // scroll events through.
    _lastScrollMark = now;
    vexo::detach(_dialog.markRead(maxVisibleMessageId()));
}

void ChatViewModel::onScrollEnd() {
    // Counted even when the chat is closed, because the increment comes before that check.
    ++_scrollEnds;
    if (_closed) {
        return;
    }
    // The chat can close or be destroyed before the next frame, so the callback holds a weak
    // reference and asks `readsScroll()` again when it runs.
    vexo::frameTicker().afterNextFrame([self = vexo::weak(this)] {
        if (self && self->readsScroll()) {
            self->_dialog.readShown();
        }
    });
}

bool ChatViewModel::isAtBottom() const {
    return _controller->anchor() == StreamAnchor::bottom;
}

// Message ids are compared, not slot positions. With height 800 and paddings 50 and 100, the
// visible band is 50 to 700: a section at y -20 with height 70 ends exactly at 50 and is skipped,
// while one at y 699 counts. Returns 0 when no message qualifies.
std::int64_t ChatViewModel::maxVisibleMessageId() const {
    const double height = _controller->box().height();
    const StreamPadding padding = _controller->padding();
    const double top = padding.top;
    const double bottom = height - padding.bottom;
    if (bottom <= top) {
        return 0;
    }
    std::int64_t best = 0;
    for (const StreamSlot slot : _controller->builtSlots()) {
        if (!_controller->hasSlot(slot)) {
            continue;
        }
        const auto* message = dynamic_cast<const MessageSection*>(&_controller->sectionAt(slot));
        // Sections that aren't messages, and messages that have no id yet, can't move the read
        // mark.
        if (!message || !message->message().id) {
            continue;
        }
        const double y = message->offset.y();
        const double h = message->height();
        if (y + h <= top || y >= bottom) {
            continue;
        }
        best = std::max(best, *message->message().id);
    }
    return best;
}

} // namespace tovik
