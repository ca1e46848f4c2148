#pragma once

#include "app/models/stream/stream_controller.h"
#include "app/widgets/scroll_to_max.h"
#include "vexo/src/core/emitter.h"

namespace tovik {

// What the scroll-to-bottom button follows: the stream's anchor at its newest end. The stream
// notifies for many reasons; the button hears only of changes of the anchor's kind.
class ChatStreamEnd final : public ScrollToMaxTarget {
public:
    explicit ChatStreamEnd(StreamController& stream)
        : _stream(stream), _anchor(stream.anchor()), _following(vexo::subscribe(stream, [this] {
            if (_stream.anchor() != _anchor) {
                _anchor = _stream.anchor();
                _changes.notifyListeners();
            }
        })) {}
    ~ChatStreamEnd() override { _following(); }
    ChatStreamEnd(const ChatStreamEnd&) = delete;
    ChatStreamEnd& operator=(const ChatStreamEnd&) = delete;

    bool anchoredAtMax() const override { return _stream.anchor() == StreamAnchor::bottom; }
    vexo::Emitter& anchorChanges() override { return _changes; }
    void scrollToMax() override { _stream.scrollToMax(); }

private:
    StreamController& _stream;
    StreamAnchor _anchor;
    vexo::PublicEmitter _changes;
    vexo::Unsubscribe _following;
};

} // namespace tovik
