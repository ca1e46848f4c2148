/*
 * Makes windows on a shared QByteArray: narrowing one adds offsets and copies no bytes, and a
 * window keeps the array alive.
 */
#include "shared/net/bytes.h"

#include <cassert>

namespace proto {

// _buffer is declared first, so it is filled before its size is read here.
Bytes::Bytes(QByteArray whole) : _buffer(std::move(whole)), _offset(0), _size(_buffer.size()) {}

Bytes::Bytes(QByteArray buffer, qsizetype offset, qsizetype size)
    : _buffer(std::move(buffer)), _offset(offset), _size(size) {
    // Subtracting on the right keeps a huge offset from overflowing the sum.
    assert(offset >= 0 && size >= 0 && offset <= _buffer.size() - size);
}

Bytes Bytes::mid(qsizetype offset, qsizetype size) const {
    assert(offset >= 0 && size >= 0 && offset <= _size - size);
    return Bytes(_buffer, _offset + offset, size);
}

QByteArray Bytes::toByteArray() const {
    if (_offset == 0 && _size == _buffer.size()) {
        return _buffer;
    }
    return QByteArray(data(), _size);
}

} // namespace proto
