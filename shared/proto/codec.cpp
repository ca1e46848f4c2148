/*
 * Turns records into tagged fields and back. On the way out, a record's encode calls the field
 * writers, which put a tag and then a value into room handed out by grow. On the way in, the
 * caller reads a tag and then either calls the method that fits its wire type or skips the value.
 * Nested records get a reader of their own over the same buffer, and a length is checked against
 * the reader's window before the position moves over the value.
 */
#include "shared/proto/codec.h"

#include "shared/net/format_exception.h"
#include "shared/proto/utf8.h"

#include <algorithm>
#include <cstring>

namespace proto {
namespace {

[[noreturn]] void fail(const QString& message) {
    throw FormatException(message);
}

// Must agree with putVarint byte for byte, since packed lists and map entries announce lengths
// computed here. 300 needs two bytes: 300 >> 7 is 2, which ends the loop.
int varintSize(std::uint64_t value) {
    int size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// Low seven bits go first, with the high bit set while more follow: 300 becomes AC 02. The caller
// provides the room, at most ten bytes.
char* putVarint(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

std::uint64_t tagValue(int fieldNumber, WireType wireType) {
    // The wire type fills the low three bits: field 1, length-delimited, gives 1 << 3 | 2 = 10.
    return static_cast<std::uint64_t>(fieldNumber) << 3 | static_cast<std::uint64_t>(wireType);
}

// The size of a string field written as tag + length + UTF-8, or 0 when it is left out.
qsizetype entrySideSize(qsizetype utf8Size) {
    // The 1 is the tag: map entries use fields 1 and 2, whose tags 10 and 18 fit in one byte. Five
    // bytes of text thus take 1 + 1 + 5 = 7.
    return utf8Size == 0 ? 0 : 1 + varintSize(static_cast<std::uint64_t>(utf8Size)) + utf8Size;
}

} // namespace

// ---- StringMap

StringMap::StringMap(std::initializer_list<Entry> entries) {
    // Going through insert makes a key repeated in the list keep its first place and take its last
    // value.
    for (const Entry& entry : entries) {
        insert(entry.first, entry.second);
    }
}

void StringMap::insert(const QString& key, const QString& value) {
    for (Entry& entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

QString StringMap::value(const QString& key, const QString& fallback) const {
    for (const Entry& entry : _entries) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return fallback;
}

bool StringMap::contains(const QString& key) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const Entry& entry) { return entry.first == key; });
}

// ---- Reader

Reader::Reader(Bytes buffer) : Reader(buffer, 0, buffer.size()) {}

Reader::Reader(Bytes buffer, qsizetype position, qsizetype end)
    : _buffer(std::move(buffer)), _data(_buffer.udata()), _position(position), _end(end) {}

std::uint64_t Reader::longVarint() {
    std::uint64_t value = 0;
    // Ten rounds at most: the last has shift 63, still valid for 64 bits, and an eleventh byte is
    // never read.
    for (int shift = 0; shift < 70; shift += 7) {
        if (_position >= _end) {
            fail(QStringLiteral("Unexpected end at offset %1").arg(_position));
        }
        const std::uint8_t byte = _data[_position++];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return value;
        }
    }
    fail(QStringLiteral("Varint longer than ten bytes ending at offset %1").arg(_position));
}

Tag Reader::tag() {
    const std::uint64_t value = varint();
    // The low three bits are the wire type, so a value below 8 means field number 0.
    if (value < 8) {
        fail(QStringLiteral("Invalid field number 0 at offset %1").arg(_position - 1));
    }
    return {value >> 3, static_cast<WireType>(value & 7)};
}

void Reader::requireLength(std::int64_t length) const {
    // Comparing with what is left avoids adding an unchecked length to the position. A varint of
    // 2^63 or more arrives here as a negative number and is refused too.
    const qsizetype left = _end - _position;
    if (length < 0 || length > left) {
        fail(QStringLiteral("Length %1 at offset %2 with %3 bytes left")
                 .arg(length)
                 .arg(_position)
                 .arg(left));
    }
}

qsizetype Reader::length() {
    const auto length = static_cast<std::int64_t>(varint());
    requireLength(length);
    return static_cast<qsizetype>(length);
}

Bytes Reader::bytes() {
    const qsizetype size = length();
    Bytes value = _buffer.mid(_position, size);
    _position += size;
    return value;
}

QString Reader::string() {
    const qsizetype size = length();
    const qsizetype start = _position;
    Utf8Decoded decoded =
        decodeUtf8Strict(QByteArrayView(reinterpret_cast<const char*>(_data + start), size));
    if (decoded.errorOffset) {
        // The decoder counts from the start of the text; adding start gives a position in the
        // buffer, as in the other messages.
        fail(QStringLiteral("Malformed UTF-8 at offset %1").arg(start + *decoded.errorOffset));
    }
    _position += size;
    // The text is a member of a local, which a plain return would copy instead of move.
    return std::move(decoded.text);
}

Reader Reader::nestedReader() {
    const qsizetype size = length();
    // The nested reader keeps the whole buffer and only narrows the window, so its offsets mean
    // the same as the outer ones. The outer position moves past the record at once, however much
    // of it the decoder reads.
    Reader nested(_buffer, _position, _position + size);
    _position += size;
    return nested;
}

void Reader::packedInt32s(QList<std::int32_t>& into) {
    Reader range = nestedReader();
    while (!range.atEnd()) {
        into.append(range.int32());
    }
}

StringMap::Entry Reader::mapStringStringEntry() {
    return message([](Reader& entry) {
        StringMap::Entry result;
        // Fields may come in any order, and a repeated one overwrites the earlier value. Field 1
        // or 2 with another wire type is skipped like an unknown field.
        while (!entry.atEnd()) {
            const Tag tag = entry.tag();
            if (tag.fieldNumber == 1 && tag.wireType == WireType::lengthDelimited) {
                result.first = entry.string();
            } else if (tag.fieldNumber == 2 && tag.wireType == WireType::lengthDelimited) {
                result.second = entry.string();
            } else {
                entry.skip(tag.wireType);
            }
        }
        return result;
    });
}

void Reader::skip(WireType wireType) {
    switch (wireType) {
    case WireType::varint:
        varint();
        return;
    case WireType::fixed64:
        requireLength(8);
        _position += 8;
        return;
    case WireType::lengthDelimited:
        // length() itself moves _position past the prefix. The right side of += is evaluated
        // first, so the size is added to the moved position.
        _position += length();
        return;
    case WireType::fixed32:
        requireLength(4);
        _position += 4;
        return;
    }
    // Reached for 3, 4, 6 and 7, which three bits can hold but the enum does not name.
    fail(QStringLiteral("Unknown wire type: %1").arg(static_cast<int>(wireType)));
}

// ---- Writer

char* Writer::grow(qsizetype extra) {
    const qsizetype needed = _size + extra;
    if (needed > _bytes.size()) {
        // The array's size is the room available and _size the part in use. With 60 of 64 bytes
        // used, 10 more give max(70, 128, 64) = 128. The returned pointer holds only until the
        // next call, which may move the array.
        _bytes.resize(std::max({needed, _bytes.size() * 2, qsizetype{64}}));
    }
    char* at = _bytes.data() + _size;
    _size = needed;
    return at;
}

void Writer::append(QByteArrayView bytes) {
    if (!bytes.isEmpty()) {
        std::memcpy(grow(bytes.size()), bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

void Writer::varint(std::uint64_t value) {
    char buffer[10];
    const char* end = putVarint(buffer, value);
    append(QByteArrayView(buffer, end - buffer));
}

void Writer::tag(int fieldNumber, WireType wireType) {
    varint(tagValue(fieldNumber, wireType));
}

void Writer::optionalInt32Field(int fieldNumber, std::int32_t value) {
    tag(fieldNumber, WireType::varint);
    // Going through uint32 keeps a negative value at five bytes, where sign extension to 64 bits
    // would take ten. Reader::int32 keeps the low 32 bits, so -1 comes back as -1.
    varint(static_cast<std::uint32_t>(value));
}

void Writer::optionalInt64Field(int fieldNumber, std::int64_t value) {
    tag(fieldNumber, WireType::varint);
    varint(static_cast<std::uint64_t>(value));
}

void Writer::optionalBoolField(int fieldNumber, bool value) {
    tag(fieldNumber, WireType::varint);
    varint(value ? 1 : 0);
}

// utf8Size must be utf8Length of the same value: exactly that much room is taken, and the encoder
// writes straight into it.
void Writer::lengthDelimitedString(QStringView value, qsizetype utf8Size) {
    varint(static_cast<std::uint64_t>(utf8Size));
    if (utf8Size > 0) {
        encodeUtf8(value, grow(utf8Size));
    }
}

void Writer::optionalStringField(int fieldNumber, QStringView value) {
    tag(fieldNumber, WireType::lengthDelimited);
    lengthDelimitedString(value, utf8Length(value));
}

void Writer::optionalBytesField(int fieldNumber, const Bytes& value) {
    tag(fieldNumber, WireType::lengthDelimited);
    varint(static_cast<std::uint64_t>(value.size()));
    append(value.view());
}

void Writer::messageField(int fieldNumber, const Encodable& record) {
    // The length precedes the record and its own width varies, so the record is encoded apart
    // first and then copied in.
    Writer nested;
    record.encode(nested);
    tag(fieldNumber, WireType::lengthDelimited);
    varint(static_cast<std::uint64_t>(nested._size));
    append(QByteArrayView(nested._bytes.constData(), nested._size));
}

void Writer::repeatedStrings(int fieldNumber, const QStringList& values) {
    for (const QString& value : values) {
        if (!value.isEmpty()) {
            optionalStringField(fieldNumber, value);
        }
    }
}

void Writer::packedInt32s(int fieldNumber, const QList<std::int32_t>& values) {
    if (values.isEmpty()) {
        return;
    }
    // The first pass sums the sizes for the prefix: 1 and 300 give 1 + 2 = 3. Both passes need the
    // same cast, or the bytes written would not match the room taken.
    qsizetype size = 0;
    for (const std::int32_t value : values) {
        size += varintSize(static_cast<std::uint32_t>(value));
    }
    tag(fieldNumber, WireType::lengthDelimited);
    varint(static_cast<std::uint64_t>(size));
    char* out = grow(size);
    for (const std::int32_t value : values) {
        out = putVarint(out, static_cast<std::uint32_t>(value));
    }
}

void Writer::mapStringStringField(int fieldNumber, const StringMap& map) {
    for (const auto& [key, value] : map) {
        const qsizetype keySize = utf8Length(key);
        const qsizetype valueSize = utf8Length(value);
        tag(fieldNumber, WireType::lengthDelimited);
        // Has to equal what the two branches below write: key "a" with an empty value announces 3
        // + 0 bytes.
        varint(static_cast<std::uint64_t>(entrySideSize(keySize) + entrySideSize(valueSize)));
        if (keySize > 0) {
            tag(1, WireType::lengthDelimited);
            lengthDelimitedString(key, keySize);
        }
        if (valueSize > 0) {
            tag(2, WireType::lengthDelimited);
            lengthDelimitedString(value, valueSize);
        }
    }
}

QByteArray Writer::finish() {
    // Cuts off the spare room that grow left behind _size.
    _bytes.truncate(_size);
    return _bytes;
}

// ---- Encodable

QByteArray Encodable::toBytes() const {
    Writer writer;
    encode(writer);
    return writer.finish();
}

} // namespace proto
