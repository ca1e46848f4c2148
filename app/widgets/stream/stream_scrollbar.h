#pragma once

#include "app/widgets/desktop_scrollbar.h"

namespace tovik {

class StreamView;

// The desktop scrollbar on the message stream, shown only while the stream has more than one
// pixel of range (the stream always keeps at least one, so a stream that fits shows none).
// Dragging its thumb is a user drag of the stream's position: anchor tracking and the fly-in
// see it as they see a drag on the content, each move is relative to the last pointer position,
// and the release leaves the stream where it is.
class StreamScrollbar final {
public:
    explicit StreamScrollbar(StreamView& view);

    DesktopScrollbar& bar() const { return *_bar; }
    // Whether the stream has range enough for a scrollbar.
    bool shown() const;

    static constexpr double kMinimumRange = 1.0;

private:
    void update();

    DesktopScrollbar* _bar; // a child of the view
    StreamView& _view;
};

} // namespace tovik
