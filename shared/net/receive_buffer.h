#pragma once

#include "shared/net/frame_codec.h"

#include <QByteArray>

#include <optional>

namespace proto {

// Collects the bytes a link delivers and cuts complete frames from them. Cutting is linear in the
// bytes received, however the stream is chunked: a frame is taken by moving a start offset, never
// by erasing the front of the buffer. Payloads share the storage they arrived in; storage that a
// payload may still be reading is never written to again.
class ReceiveBuffer {
public:
    void append(const QByteArray& chunk);

    // The next complete frame, already removed from the buffer, or nothing while none is complete.
    // A wrong magic or an oversized payload throws FormatException and leaves the buffer as it was.
    std::optional<Frame> next();

    // Cuts every complete frame in order and hands it to `handle` (a callable taking a
    // `const FrameView&` and returning whether to go on) once it has left the buffer. The payload
    // is borrowed from the buffer's storage and valid only during the call; share() keeps it.
    // Stops when no frame is complete or `handle` returns false; after false the buffer is not
    // touched again, so the handler may destroy it. A handler that changes the buffer (a nested
    // append or clear) is noticed, and cutting goes on from the buffer's new state. A wrong magic
    // or an oversized payload throws FormatException and leaves that frame first in the buffer.
    template <typename Handler> void cutFrames(Handler&& handle);
    // The payload of a frame being handled by cutFrames(), as bytes that share the storage
    // and outlive any later change of the buffer.
    Bytes share(const FrameView& frame) const;

    // Bytes received but not yet cut into frames.
    qsizetype size() const { return _storage.size() - _start; }
    bool isEmpty() const { return size() == 0; }
    void clear();

private:
    qsizetype capacityFor(qsizetype needed) const;

    QByteArray _storage; // the bytes not yet cut are [_start, _storage.size())
    qsizetype _start = 0;
    // Bumped whenever the storage or the start may change outside cutFrames' own loop.
    std::uint64_t _changes = 0;
};

template <typename Handler> void ReceiveBuffer::cutFrames(Handler&& handle) {
    while (true) {
        // The cursor lives in locals between frames: the handler's calls cannot force it back
        // through memory, which would put a store and a reload on every frame's critical path.
        // Counted as a change itself: a nested cut (a handler feeding an empty chunk that cuts
        // anyway) moves the start, and the outer loop must not go on from its own cursor.
        const std::uint64_t changes = ++_changes;
        const char* const data = _storage.constData();
        const char* const end = data + _storage.size();
        const char* cursor = data + _start;
        while (true) {
            const std::optional<FrameView> frame = decodeFrameView(cursor, end - cursor);
            if (!frame) {
                return;
            }
            // From the payload's start, known before the header's length is read, so only one
            // addition waits for that read.
            cursor = frame->payload.data() + frame->payload.size();
            _start = cursor - data;
            if (!handle(*frame)) {
                return;
            }
            if (_changes != changes) [[unlikely]] {
                break;
            }
        }
    }
}

} // namespace proto
