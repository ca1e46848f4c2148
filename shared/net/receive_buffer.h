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
