/*
 * Writes Values as a binary stream and reads them back. A value is a type byte followed by
 * whatever content it needs; lists and maps hold an entry count and then complete values, so
 * writer and reader both recurse. Doubles and typed lists are padded to a multiple of their
 * element size, counted from the start of the buffer, so both sides must work on the whole
 * message. CodecReader moves one position forward through the bytes and checks what is left before
 * taking anything, throwing ChannelFormatError when the data runs short.
 */
#include "vexo/src/channels/standard_codec.h"

#include "vexo/src/channels/channel_errors.h"

#include <QStringDecoder>

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vexo {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the codec copies numbers in the machine's byte order, which must be little-endian");

// Appends at whatever offset the buffer has reached, without padding; a caller whose format needs
// alignment calls align() first.
template <typename T> void writeScalar(QByteArray& out, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

// At size 13 with alignment 8 the remainder is 5, so three zero bytes bring the size to 16; at 16
// nothing is added. CodecReader::alignTo must skip exactly what this writes.
void align(QByteArray& out, std::size_t alignment) {
    const auto misalignment = static_cast<std::size_t>(out.size()) % alignment;
    if (misalignment != 0) {
        out.append(static_cast<qsizetype>(alignment - misalignment), '\0');
    }
}

template <typename T>
void writeTypedList(QByteArray& out, std::uint8_t type, const std::vector<T>& list) {
    out.append(static_cast<char>(type));
    StandardMessageCodec::writeSize(out, list.size());
    // Padding depends on the type and size bytes, so it comes after them, and it is written even
    // for an empty list because the reader skips it there too. Three doubles at the start of a
    // buffer take 2 bytes of header, 6 of padding, and data from offset 8 up to 32.
    align(out, sizeof(T));
    out.append(reinterpret_cast<const char*>(list.data()),
               static_cast<qsizetype>(list.size() * sizeof(T)));
}

struct Writer {
    QByteArray& out;

    void type(std::uint8_t t) { out.append(static_cast<char>(t)); }

    void operator()(std::monostate) { type(StandardMessageCodec::Null); }
    void operator()(bool flag) {
        type(flag ? StandardMessageCodec::True : StandardMessageCodec::False);
    }
    void operator()(std::int64_t integer) {
        // The value picks the width: 2147483647 takes 5 bytes with its type, 2147483648 takes 9.
        // Both are read back as std::int64_t, so the choice does not show in the decoded Value.
        if (integer >= std::numeric_limits<std::int32_t>::min() &&
            integer <= std::numeric_limits<std::int32_t>::max()) {
            type(StandardMessageCodec::Int32);
            writeScalar(out, static_cast<std::int32_t>(integer));
        } else {
            type(StandardMessageCodec::Int64);
            writeScalar(out, integer);
        }
    }
    void operator()(double real) {
        type(StandardMessageCodec::Float64);
        align(out, 8);
        writeScalar(out, real);
    }
    void operator()(const QString& text) {
        type(StandardMessageCodec::String);
        // The size counts UTF-8 bytes and not QString's UTF-16 units, so the text must be
        // converted first: "é" has length 1 but is written with size 2.
        const QByteArray utf8 = text.toUtf8();
        StandardMessageCodec::writeSize(out, static_cast<std::size_t>(utf8.size()));
        out.append(utf8);
    }
    void operator()(const QByteArray& bytes) {
        type(StandardMessageCodec::Uint8List);
        StandardMessageCodec::writeSize(out, static_cast<std::size_t>(bytes.size()));
        out.append(bytes);
    }
    void operator()(const Int32List& list) {
        writeTypedList(out, StandardMessageCodec::Int32ListType, list);
    }
    void operator()(const Int64List& list) {
        writeTypedList(out, StandardMessageCodec::Int64ListType, list);
    }
    void operator()(const Float32List& list) {
        writeTypedList(out, StandardMessageCodec::Float32ListType, list);
    }
    void operator()(const Float64List& list) {
        writeTypedList(out, StandardMessageCodec::Float64ListType, list);
    }
    void operator()(const ValueList& list) {
        type(StandardMessageCodec::List);
        StandardMessageCodec::writeSize(out, list.size());
        for (const auto& item : list) {
            StandardMessageCodec::writeValue(out, item);
        }
    }
    void operator()(const ValueMap& map) {
        type(StandardMessageCodec::Map);
        StandardMessageCodec::writeSize(out, map.size());
        for (const auto& [key, value] : map) {
            StandardMessageCodec::writeValue(out, key);
            StandardMessageCodec::writeValue(out, value);
        }
    }
};

// Keeps a leading U+FEFF as part of the text: a string must come back exactly as it was sent.
QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

void StandardMessageCodec::writeSize(QByteArray& out, std::size_t size) {
    // First bytes 254 and 255 announce the wider forms, which leaves 0 to 253 for a single byte.
    // In hex, 253 is FD, 254 is FE FE 00, and 70000 is FF 70 11 01 00.
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(254));
        writeScalar(out, static_cast<std::uint16_t>(size));
    } else {
        out.append(static_cast<char>(255));
        writeScalar(out, static_cast<std::uint32_t>(size));
    }
}

void StandardMessageCodec::writeValue(QByteArray& out, const Value& value) {
    std::visit(Writer{out}, value.storage());
}

QByteArray StandardMessageCodec::encode(const Value& value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

Value StandardMessageCodec::decode(const QByteArray& bytes) {
    CodecReader reader(bytes);
    Value value = reader.readValue();
    if (!reader.atEnd()) {
        throw ChannelFormatError("message corrupted: bytes left after the value");
    }
    return value;
}

void CodecReader::require(std::size_t count) const {
    // Compares with the bytes that remain instead of adding `count` to the position, a sum that
    // could wrap for a huge count.
    if (count > static_cast<std::size_t>(_bytes.size() - _position)) {
        throw ChannelFormatError("message corrupted: truncated");
    }
}

std::uint8_t CodecReader::readByte() {
    require(1);
    return static_cast<std::uint8_t>(_bytes[_position++]);
}

template <typename T> T CodecReader::readScalar() {
    require(sizeof(T));
    T value;
    std::memcpy(&value, _bytes.constData() + _position, sizeof(T));
    _position += sizeof(T);
    return value;
}

QByteArray CodecReader::readBytes(std::size_t count) {
    require(count);
    QByteArray bytes = _bytes.mid(_position, static_cast<qsizetype>(count));
    _position += static_cast<qsizetype>(count);
    return bytes;
}

void CodecReader::alignTo(std::size_t alignment) {
    const auto misalignment = static_cast<std::size_t>(_position) % alignment;
    if (misalignment != 0) {
        // Padding is skipped without looking at its content, but it must be present: a message
        // that ends inside it counts as truncated.
        require(alignment - misalignment);
        _position += static_cast<qsizetype>(alignment - misalignment);
    }
}

std::size_t CodecReader::readSize() {
    const std::uint8_t first = readByte();
    if (first < 254) {
        return first;
    }
    if (first == 254) {
        return readScalar<std::uint16_t>();
    }
    return readScalar<std::uint32_t>();
}

template <typename T> std::vector<T> CodecReader::readTypedList(std::size_t alignment) {
    const std::size_t count = readSize();
    alignTo(alignment);
    // Tested before multiplying, since a wrapped product could pass require(): with a 32-bit
    // size_t, 0x20000001 elements of 8 bytes would come out as 8. The vector is allocated only
    // after both checks, so a corrupt count cannot claim memory the message does not back.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        throw ChannelFormatError("message corrupted: list too long");
    }
    require(count * sizeof(T));
    std::vector<T> list(count);
    std::memcpy(list.data(), _bytes.constData() + _position, count * sizeof(T));
    _position += static_cast<qsizetype>(count * sizeof(T));
    return list;
}

Value CodecReader::readValue() {
    // Nesting is bounded so that a corrupt message cannot exhaust the stack.
    constexpr int maxDepth = 256;
    if (_depth >= maxDepth) {
        throw ChannelFormatError("message corrupted: nested too deeply");
    }
    // Counts the values currently open, because lists and maps call back into this method.
    // Siblings do not add up: on a new reader, a list of 1000 integers reaches depth 2.
    ++_depth;
    Value value = readValueOfType(readByte());
    --_depth;
    return value;
}

Value CodecReader::readValueOfType(std::uint8_t type) {
    using Codec = StandardMessageCodec;
    switch (type) {
    case Codec::Null:
        return Value();
    case Codec::True:
        return Value(true);
    case Codec::False:
        return Value(false);
    case Codec::Int32:
        return Value(std::int64_t{readScalar<std::int32_t>()});
    case Codec::Int64:
        return Value(readScalar<std::int64_t>());
    case Codec::Float64:
        alignTo(8);
        return Value(readScalar<double>());
    case Codec::String:
        return Value(decodeUtf8(readBytes(readSize())));
    case Codec::Uint8List:
        return Value(readBytes(readSize()));
    case Codec::Int32ListType:
        return Value(readTypedList<std::int32_t>(4));
    case Codec::Int64ListType:
        return Value(readTypedList<std::int64_t>(8));
    case Codec::Float32ListType:
        return Value(readTypedList<float>(4));
    case Codec::Float64ListType:
        return Value(readTypedList<double>(8));
    case Codec::List: {
        const std::size_t count = readSize();
        ValueList list;
        // Every item takes at least one byte, so a size beyond what is left is corrupt; checking
        // first keeps a forged size from reserving huge amounts of memory.
        require(count);
        list.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            list.push_back(readValue());
        }
        return Value(std::move(list));
    }
    case Codec::Map: {
        const std::size_t count = readSize();
        // An entry takes at least two bytes, so passing this check does not prove the map
        // complete; the reads in the loop still catch a truncated one.
        require(count);
        ValueMap map;
        for (std::size_t i = 0; i < count; ++i) {
            // Two statements fix the order, key before value as written; as arguments of one call,
            // the two reads could run in either order.
            Value key = readValue();
            Value value = readValue();
            map.append(std::move(key), std::move(value));
        }
        return Value(std::move(map));
    }
    default:
        // The format has no general length field, so an unknown value cannot be skipped and the
        // rest of the message cannot be read.
        throw ChannelFormatError("message corrupted: unknown value type " + std::to_string(type));
    }
}

} // namespace vexo
