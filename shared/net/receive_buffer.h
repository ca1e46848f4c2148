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

    // As next(), with the payload borrowed from the buffer's storage: valid only until the
    // buffer next changes (append, next, nextView, clear). Frames handled on the spot take this
    // path and pay for sharing, with share(), only where a payload must live on.
    std::optional<FrameView> nextView() {
        std::optional<FrameView> frame = decodeFrameView(_storage.constData() + _start, size());
        if (frame) {
            _start += kFrameHeaderSize + frame->payload.size();
        }
        return frame;
    }
    // The payload of the frame that nextView() returned last, as bytes that share the storage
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
};

} // namespace proto
