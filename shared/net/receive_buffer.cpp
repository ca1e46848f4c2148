#include "shared/net/receive_buffer.h"

#include <algorithm>
#include <cassert>

namespace proto {

void ReceiveBuffer::append(const QByteArray& chunk) {
    if (chunk.isEmpty()) {
        return;
    }
    ++_changes;
    if (isEmpty()) {
        // Nothing pending: the chunk itself becomes the storage, without a copy.
        _storage = chunk;
        _start = 0;
        return;
    }
    const qsizetype pending = size();
    const qsizetype needed = pending + chunk.size();
    if (_storage.isDetached()) {
        // No payload shares the storage: drop what was cut, then grow in place.
        if (_start > 0) {
            _storage.remove(0, _start);
            _start = 0;
        }
        if (_storage.capacity() < needed) {
            _storage.reserve(capacityFor(needed));
        }
        _storage.append(chunk);
        return;
    }
    // Payloads handed out still read this storage: continue in fresh storage.
    QByteArray fresh;
    fresh.reserve(capacityFor(needed));
    fresh.append(_storage.constData() + _start, pending);
    fresh.append(chunk);
    _storage = std::move(fresh);
    _start = 0;
}

qsizetype ReceiveBuffer::capacityFor(qsizetype needed) const {
    // Once the header of the frame in progress is there, its whole size is known: room for
    // exactly that means each of its bytes is copied once. Before that, double.
    qsizetype frameSize = 0;
    if (size() >= kFrameHeaderSize) {
        const auto* header = reinterpret_cast<const std::uint8_t*>(_storage.constData() + _start);
        const std::uint32_t length = std::uint32_t{header[9]} << 24 |
                                     std::uint32_t{header[10]} << 16 |
                                     std::uint32_t{header[11]} << 8 | header[12];
        if (length <= kMaxFramePayloadSize) {
            frameSize = kFrameHeaderSize + length;
        }
    }
    if (frameSize >= needed) {
        return frameSize;
    }
    return std::max(needed, 2 * _storage.capacity());
}

std::optional<Frame> ReceiveBuffer::next() {
    const std::optional<FrameView> view = decodeFrameView(_storage.constData() + _start, size());
    if (!view) {
        return std::nullopt;
    }
    ++_changes;
    _start += kFrameHeaderSize + view->payload.size();
    std::optional<Frame> frame =
        Frame{.type = view->type, .code = view->code, .seq = view->seq, .payload = share(*view)};
    if (isEmpty()) {
        // Let go of the storage; it lives on only as long as the payloads that share it.
        _storage = QByteArray();
        _start = 0;
    }
    return frame;
}

Bytes ReceiveBuffer::share(const FrameView& frame) const {
    const qsizetype offset = frame.payload.data() - _storage.constData();
    assert(offset >= 0 && offset + frame.payload.size() <= _storage.size());
    return Bytes(_storage, offset, frame.payload.size());
}

void ReceiveBuffer::clear() {
    ++_changes;
    _storage = QByteArray();
    _start = 0;
}

} // namespace proto
