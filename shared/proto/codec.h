#pragma once

#include "shared/net/bytes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <utility>

namespace proto {

// How a field's value is laid out after its tag. Only varint and length-delimited are written;
// the fixed widths are read only to skip them.
enum class WireType : std::uint8_t {
    varint = 0,
    fixed64 = 1,
    lengthDelimited = 2,
    fixed32 = 5,
};

struct Tag {
    std::uint64_t fieldNumber;
    WireType wireType; // may hold a value outside the named ones; skip() rejects those
};

// A map<string,string> field: entries keep the order in which they were first put in, and putting
// a key again replaces its value in place.
class StringMap {
public:
    using Entry = std::pair<QString, QString>;

    StringMap() = default;
    StringMap(std::initializer_list<Entry> entries);

    void insert(const QString& key, const QString& value);
    QString value(const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& key) const;
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

    friend bool operator==(const StringMap&, const StringMap&) = default;

private:
    QList<Entry> _entries;
};

// Reads a record's fields from a window [position, end) of a shared byte buffer. Offsets in its
// messages are positions in that buffer. Every failure is a FormatException.
class Reader {
public:
    // A reader over the whole of `buffer`.
    explicit Reader(Bytes buffer);

    const Bytes& buffer() const { return _buffer; }
    qsizetype position() const { return _position; }
    qsizetype end() const { return _end; }
    bool atEnd() const { return _position >= _end; }

    std::uint64_t varint() {
        if (_position < _end && _data[_position] < 0x80) {
            return _data[_position++];
        }
        return longVarint();
    }
    std::int32_t int32() { return static_cast<std::int32_t>(varint()); }
    std::int64_t int64() { return static_cast<std::int64_t>(varint()); }
    bool boolean() { return varint() != 0; }

    // A field's tag; field number 0 is rejected.
    Tag tag();

    // A length-delimited value as a view on the buffer.
    Bytes bytes();
    // A length-delimited value as strictly decoded UTF-8.
    QString string();

    // A nested record: `decode` runs on a reader over exactly the record's bytes.
    template <class Decode> auto message(Decode&& decode) {
        Reader nested = nestedReader();
        return decode(nested);
    }

    // The int32 varints of a length-delimited range, appended to `into`.
    void packedInt32s(QList<std::int32_t>& into);

    // One map<string,string> entry: key in field 1, value in field 2, each "" when absent.
    StringMap::Entry mapStringStringEntry();

    // Steps over one value of the given wire type.
    void skip(WireType wireType);

private:
    Reader(Bytes buffer, qsizetype position, qsizetype end);

    std::uint64_t longVarint();
    qsizetype length();
    void requireLength(std::int64_t length) const;
    Reader nestedReader();

    Bytes _buffer;
    const std::uint8_t* _data;
    qsizetype _position;
    qsizetype _end;
};

class Encodable;

// Appends fields to a growing byte array. The field writers write unconditionally: a record's
// encode decides which fields are present.
class Writer {
public:
    Writer() = default;

    void varint(std::uint64_t value);
    void tag(int fieldNumber, WireType wireType);

    void optionalInt32Field(int fieldNumber, std::int32_t value);
    void optionalInt64Field(int fieldNumber, std::int64_t value);
    void optionalBoolField(int fieldNumber, bool value);
    void optionalStringField(int fieldNumber, QStringView value);
    void optionalBytesField(int fieldNumber, const Bytes& value);
    // The record encoded on its own, as a length-delimited value.
    void messageField(int fieldNumber, const Encodable& record);
    template <class Records> void repeatedMessages(int fieldNumber, const Records& records) {
        for (const auto& record : records) {
            messageField(fieldNumber, record);
        }
    }
    // One field per non-empty element.
    void repeatedStrings(int fieldNumber, const QStringList& values);
    // One length-delimited field holding all values; nothing for an empty list.
    void packedInt32s(int fieldNumber, const QList<std::int32_t>& values);
    // One entry record per pair, each side written only when not empty; nothing for an empty map.
    void mapStringStringField(int fieldNumber, const StringMap& map);

    qsizetype size() const { return _size; }
    // The bytes written so far.
    QByteArray finish();

private:
    char* grow(qsizetype extra);
    void append(QByteArrayView bytes);
    void lengthDelimitedString(QStringView value, qsizetype utf8Size);

    QByteArray _bytes;
    qsizetype _size = 0;
};

// An optional record field read through its getter: an absent field first takes `init` (its
// default) and from then on counts as set.
template <class T, class... Init> T& stored(std::optional<T>& field, Init&&... init) {
    if (!field) {
        field.emplace(std::forward<Init>(init)...);
    }
    return *field;
}

// The base of every protocol record.
class Encodable {
public:
    virtual ~Encodable() = default;

    virtual void encode(Writer& writer) const = 0;
    virtual nlohmann::ordered_json toJson() const = 0;
    QByteArray toBytes() const;

protected:
    Encodable() = default;
    Encodable(const Encodable&) = default;
    Encodable(Encodable&&) = default;
    Encodable& operator=(const Encodable&) = default;
    Encodable& operator=(Encodable&&) = default;
};

} // namespace proto
