#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace proto {

// An immutable byte sequence that may be a window on a larger shared buffer: a frame's payload is a
// view on the receive buffer, a bytes field a view on the payload. Copying a `Bytes` shares the
// buffer (one reference count), it never copies the bytes.
class Bytes {
public:
    Bytes() = default;
    // Shares the whole array (implicit so that a QByteArray can stand wherever bytes are expected).
    Bytes(QByteArray whole); // NOLINT(google-explicit-constructor)
    // Shares [offset, offset + size) of `buffer`; the range must lie inside it.
    Bytes(QByteArray buffer, qsizetype offset, qsizetype size);

    const char* data() const { return _buffer.constData() + _offset; }
    const std::uint8_t* udata() const { return reinterpret_cast<const std::uint8_t*>(data()); }
    qsizetype size() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    std::uint8_t at(qsizetype index) const { return udata()[index]; }
    QByteArrayView view() const { return {data(), _size}; }

    // A narrower view on the same buffer; the range must lie inside this one.
    Bytes mid(qsizetype offset, qsizetype size) const;

    // The bytes as an array of their own (no copy when this view covers its whole buffer).
    QByteArray toByteArray() const;

    // Hex digits, for messages and test failures.
    QByteArray toHex() const { return view().toByteArray().toHex(); }

    friend bool operator==(const Bytes& a, const Bytes& b) { return a.view() == b.view(); }

private:
    QByteArray _buffer;
    qsizetype _offset = 0;
    qsizetype _size = 0;
};

} // namespace proto
