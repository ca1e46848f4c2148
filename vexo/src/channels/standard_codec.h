#pragma once

#include "vexo/src/channels/value.h"

#include <QByteArray>

namespace vexo {

// Reads values back from bytes written by StandardMessageCodec, keeping its place.
class CodecReader {
public:
    explicit CodecReader(const QByteArray& bytes, qsizetype position = 0)
        : _bytes(bytes), _position(position) {}

    bool atEnd() const { return _position >= _bytes.size(); }
    qsizetype position() const { return _position; }

    std::uint8_t readByte();
    Value readValue();

private:
    Value readValueOfType(std::uint8_t type);
    std::size_t readSize();
    template <typename T> T readScalar();
    template <typename T> std::vector<T> readTypedList(std::size_t alignment);
    QByteArray readBytes(std::size_t count);
    void alignTo(std::size_t alignment);
    void require(std::size_t count) const;

    const QByteArray& _bytes;
    qsizetype _position;
    int _depth = 0;
};

// The toolkit's standard binary message codec: one type byte per value, little-endian numbers,
// sizes in one byte below 254 (254: two more bytes follow; 255: four), 64-bit numbers and typed
// lists aligned to their element size from the start of the message.
class StandardMessageCodec {
public:
    enum Type : std::uint8_t {
        Null = 0,
        True = 1,
        False = 2,
        Int32 = 3,
        Int64 = 4,
        Float64 = 6,
        String = 7,
        Uint8List = 8,
        Int32ListType = 9,
        Int64ListType = 10,
        Float64ListType = 11,
        List = 12,
        Map = 13,
        Float32ListType = 14,
    };

    static QByteArray encode(const Value& value);
    // Throws ChannelFormatError on truncated input, an unknown type or bytes left over.
    static Value decode(const QByteArray& bytes);

    static void writeValue(QByteArray& out, const Value& value);
    static void writeSize(QByteArray& out, std::size_t size);
};

} // namespace vexo
