/*
 * Builds and compares insertion-ordered maps of codec values, reads values out as plain types and
 * renders them as text. The conversion functions check which kind a value holds and give an empty
 * result on a mismatch. The argument readers chain a map lookup with one of those conversions, so
 * a caller gets the same empty result for arguments that are no map, an absent key and a value of
 * the wrong kind. Rendering visits the stored kind and recurses through lists and maps.
 */
#include "vexo/src/channels/value.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace vexo {

// Goes through insert, so a key repeated in the list keeps its first position and takes its last
// value: a=1, b=2, a=3 gives a=3, b=2.
ValueMap::ValueMap(std::initializer_list<std::pair<QString, Value>> entries) {
    for (const auto& [key, value] : entries) {
        insert(key, value);
    }
}

// Scans the entries one by one, so the cost grows with the map. Keys match by Value equality,
// which includes the kind: the integer 1 and the double 1.0 are two different keys.
void ValueMap::insert(Value key, Value value) {
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(std::move(key), std::move(value));
}

void ValueMap::insert(const QString& key, Value value) {
    insert(Value(key), std::move(value));
}

// Skips the search for an equal key, so the caller must know the key is new. After a duplicate,
// both entries stay in the map, while find and insert reach only the first.
void ValueMap::append(Value key, Value value) {
    _entries.emplace_back(std::move(key), std::move(value));
}

// Keys that are not strings are passed over. The pointer refers into the entry vector, so a later
// insert or append may leave it dangling.
const Value* ValueMap::find(const QString& key) const {
    for (const auto& [entryKey, value] : _entries) {
        if (const auto* text = entryKey.get<QString>(); text && *text == key) {
            return &value;
        }
    }
    return nullptr;
}

// Order counts: a=1, b=2 differs from b=2, a=1.
bool operator==(const ValueMap& a, const ValueMap& b) {
    return a._entries == b._entries;
}

// Values of different kinds are unequal even when their numbers agree: the integer 1 differs from
// the double 1.0, although toInt reads both as 1.
bool operator==(const Value& a, const Value& b) {
    return a._storage == b._storage;
}

std::optional<std::int64_t> toInt(const Value& value) {
    if (const auto* integer = value.get<std::int64_t>()) {
        return *integer;
    }
    if (const auto* real = value.get<double>()) {
        // NaN compares false with everything, so it would pass the range check below and reach the
        // cast, whose result is then undefined.
        if (!std::isfinite(*real)) {
            return std::nullopt;
        }
        const double truncated = std::trunc(*real);
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        constexpr double limit = 9223372036854775808.0;
        // The range is lopsided: -2^63 itself fits and passes, while 2^63 is one too many.
        if (truncated >= limit || truncated < -limit) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(truncated);
    }
    return std::nullopt;
}

std::optional<double> toDouble(const Value& value) {
    if (const auto* real = value.get<double>()) {
        return *real;
    }
    if (const auto* integer = value.get<std::int64_t>()) {
        // Beyond 2^53 not every integer has a double of its own: 9007199254740993 reads as
        // 9007199254740992.
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

std::optional<bool> toBool(const Value& value) {
    if (const auto* flag = value.get<bool>()) {
        return *flag;
    }
    return std::nullopt;
}

std::optional<QString> toString(const Value& value) {
    if (const auto* text = value.get<QString>()) {
        return *text;
    }
    return std::nullopt;
}

std::optional<QByteArray> toBytes(const Value& value) {
    if (const auto* bytes = value.get<QByteArray>()) {
        return *bytes;
    }
    return std::nullopt;
}

const ValueMap* toMap(const Value& value) {
    return value.get<ValueMap>();
}

const ValueList* toList(const Value& value) {
    return value.get<ValueList>();
}

namespace {

// The result points into `arguments` and must not outlive it.
const Value* argument(const Value& arguments, const QString& key) {
    const auto* map = toMap(arguments);
    return map ? map->find(key) : nullptr;
}

// The return type is whatever optional the reader gives; decltype only names it and calls nothing.
template <typename Reader>
auto readArgument(const Value& arguments, const QString& key, Reader reader)
    -> decltype(reader(arguments)) {
    const auto* found = argument(arguments, key);
    if (!found) {
        return std::nullopt;
    }
    return reader(*found);
}

} // namespace

std::optional<std::int64_t> intArg(const Value& arguments, const QString& key) {
    return readArgument(arguments, key, toInt);
}

std::optional<double> doubleArg(const Value& arguments, const QString& key) {
    return readArgument(arguments, key, toDouble);
}

std::optional<bool> boolArg(const Value& arguments, const QString& key) {
    return readArgument(arguments, key, toBool);
}

std::optional<QString> stringArg(const Value& arguments, const QString& key) {
    return readArgument(arguments, key, toString);
}

std::optional<QByteArray> bytesArg(const Value& arguments, const QString& key) {
    return readArgument(arguments, key, toBytes);
}

namespace {

// Floating entries get the six significant digits that QString::number uses by default, so
// 1234567.0 in a list shows as 1.23457e+06, while a lone double shows in full.
template <typename List> QString describeNumbers(const char* kind, const List& list) {
    QStringList parts;
    for (const auto number : list) {
        parts << QString::number(number);
    }
    return QStringLiteral("%1[%2]").arg(QLatin1String(kind), parts.join(QLatin1Char(',')));
}

// Has one overload for each alternative of Value::Storage; a kind added there needs one here too.
struct Describer {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(bool flag) const {
        return flag ? QStringLiteral("true") : QStringLiteral("false");
    }
    QString operator()(std::int64_t integer) const { return QString::number(integer); }
    // Seventeen significant digits tell any two different finite doubles apart, at the price of
    // showing 0.1 as 0.10000000000000001.
    QString operator()(double real) const { return QString::number(real, 'g', 17); }
    QString operator()(const QString& text) const { return QLatin1Char('"') + text + '"'; }
    QString operator()(const QByteArray& bytes) const {
        return QStringLiteral("bytes(%1)").arg(bytes.size());
    }
    QString operator()(const Int32List& list) const { return describeNumbers("int32", list); }
    QString operator()(const Int64List& list) const { return describeNumbers("int64", list); }
    QString operator()(const Float32List& list) const { return describeNumbers("float32", list); }
    QString operator()(const Float64List& list) const { return describeNumbers("float64", list); }
    QString operator()(const ValueList& list) const {
        QStringList parts;
        for (const auto& item : list) {
            parts << describe(item);
        }
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + ']';
    }
    QString operator()(const ValueMap& map) const {
        QStringList parts;
        for (const auto& [key, value] : map) {
            parts << describe(key) + ':' + describe(value);
        }
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + '}';
    }
};

} // namespace

// A map with the key a and a list of 1 and null gives {"a":[1,null]}.
QString describe(const Value& value) {
    return std::visit(Describer{}, value.storage());
}

} // namespace vexo
