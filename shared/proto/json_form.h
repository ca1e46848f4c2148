#pragma once

// Building blocks of the records' JSON forms; included by the generated record sources only.

#include "shared/proto/codec.h"
#include "shared/proto/enums.h"

#include <concepts>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

namespace proto::json {

using Json = nlohmann::ordered_json;

inline Json of(std::int32_t value) {
    return value;
}
inline Json of(std::int64_t value) {
    return value;
}
inline Json of(bool value) {
    return value;
}
inline Json of(const QString& value) {
    return value.toStdString();
}
// Bytes show as their count only.
inline Json of(const Bytes& value) {
    return "<" + std::to_string(value.size()) + " bytes>";
}
inline Json of(const Encodable& record) {
    return record.toJson();
}
template <class E>
requires std::is_enum_v<E> Json of(E member) {
    return std::string(enumName(member));
}
inline Json of(const StringMap& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) {
        object[key.toStdString()] = value.toStdString();
    }
    return object;
}
template <class T> Json of(const QList<T>& list) {
    Json array = Json::array();
    for (const T& element : list) {
        array.push_back(of(element));
    }
    return array;
}
template <class T> Json of(const std::vector<T>& list) {
    Json array = Json::array();
    for (const T& element : list) {
        array.push_back(of(element));
    }
    return array;
}

// A choice: a one-entry map from the set member's name to its value.
template <class T> Json choice(const char* member, const T& value) {
    Json object = Json::object();
    object[member] = of(value);
    return object;
}

} // namespace proto::json
