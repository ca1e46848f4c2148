#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vexo {

class Value;

using ValueList = std::vector<Value>;
using Int32List = std::vector<std::int32_t>;
using Int64List = std::vector<std::int64_t>;
using Float32List = std::vector<float>;
using Float64List = std::vector<double>;

// A map that keeps its entries in insertion order: several answers of the native side list their
// fields in a fixed order, and the order survives a round trip. Keys are values (the codec allows
// any), but the channels of this program always use string keys.
class ValueMap {
public:
    using Entry = std::pair<Value, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<std::pair<QString, Value>> entries);

    // Replaces the value of an existing key, else appends.
    void insert(Value key, Value value);
    void insert(const QString& key, Value value);

    // Inserts only when there is a value: optional arguments are left out of the map, never sent
    // as null.
    template <typename T> void insertIfPresent(const QString& key, const std::optional<T>& value);

    const Value* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }

    // Defined below, where Value is complete (clang needs it for the vector's members).
    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    void append(Value key, Value value);

    friend bool operator==(const ValueMap&, const ValueMap&);

private:
    std::vector<Entry> _entries;
};

// One value of the standard codec. Integers are one kind whatever their size; the codec writes
// them in 32 bits when they fit and in 64 bits otherwise.
class Value {
public:
    using Storage =
        std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, Int32List,
                     Int64List, Float32List, Float64List, ValueList, ValueMap>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : _storage(value) {}
    Value(int value) : _storage(std::int64_t{value}) {}
    Value(std::int64_t value) : _storage(value) {}
    Value(long long value) : _storage(std::int64_t{value}) {}
    Value(double value) : _storage(value) {}
    Value(QString value) : _storage(std::move(value)) {}
    Value(const char* utf8) : _storage(QString::fromUtf8(utf8)) {}
    Value(QByteArray bytes) : _storage(std::move(bytes)) {}
    Value(Int32List list) : _storage(std::move(list)) {}
    Value(Int64List list) : _storage(std::move(list)) {}
    Value(Float32List list) : _storage(std::move(list)) {}
    Value(Float64List list) : _storage(std::move(list)) {}
    Value(ValueList list) : _storage(std::move(list)) {}
    Value(ValueMap map) : _storage(std::move(map)) {}

    const Storage& storage() const { return _storage; }
    bool isNull() const { return std::holds_alternative<std::monostate>(_storage); }

    // Exact kind checks: the pointer is null when the value holds another kind.
    template <typename T> const T* get() const { return std::get_if<T>(&_storage); }

    friend bool operator==(const Value&, const Value&);

private:
    Storage _storage;
};

// Readers that follow the channels' conventions. A value of another kind reads as nothing.
//
// Numbers are read leniently: either kind of number is accepted where an integer or a double is
// expected, and a double read as an integer is truncated towards zero (3.7 reads as 3, -3.7 as
// -3). A double that is not finite or does not fit reads as nothing.
std::optional<std::int64_t> toInt(const Value& value);
std::optional<double> toDouble(const Value& value);
std::optional<bool> toBool(const Value& value);
std::optional<QString> toString(const Value& value);
std::optional<QByteArray> toBytes(const Value& value);
const ValueMap* toMap(const Value& value);
const ValueList* toList(const Value& value);

// The same readers on a key of a map argument; an absent key and a value of the wrong kind both
// read as nothing.
std::optional<std::int64_t> intArg(const Value& arguments, const QString& key);
std::optional<double> doubleArg(const Value& arguments, const QString& key);
std::optional<bool> boolArg(const Value& arguments, const QString& key);
std::optional<QString> stringArg(const Value& arguments, const QString& key);
std::optional<QByteArray> bytesArg(const Value& arguments, const QString& key);

// A short readable form for messages and test output; byte arrays show only their length.
QString describe(const Value& value);

inline std::size_t ValueMap::size() const {
    return _entries.size();
}
inline bool ValueMap::empty() const {
    return _entries.empty();
}
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const {
    return _entries.begin();
}
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const {
    return _entries.end();
}

template <typename T>
void ValueMap::insertIfPresent(const QString& key, const std::optional<T>& value) {
    if (value) {
        insert(key, Value(*value));
    }
}

} // namespace vexo
