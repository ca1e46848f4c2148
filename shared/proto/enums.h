#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string_view>

namespace proto {

// Protocol enums are `enum class E : std::int64_t` whose enumerators carry the wire values; the
// records' generator specialises EnumTraits with the members in declaration order.
template <class E> struct EnumMember {
    E member;
    std::string_view name;
};

template <class E>
struct EnumTraits; // static constexpr std::string_view typeName; static constexpr std::array
                   // members

// The member with wire value `value`, or the first member when no member has it.
template <class E> constexpr E fromValue(std::int64_t value) {
    for (const EnumMember<E>& member : EnumTraits<E>::members) {
        if (static_cast<std::int64_t>(member.member) == value) {
            return member.member;
        }
    }
    return EnumTraits<E>::members.front().member;
}

// The members in declaration order.
template <class E> constexpr auto enumValues() {
    std::array<E, EnumTraits<E>::members.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = EnumTraits<E>::members[i].member;
    }
    return values;
}

template <class E> constexpr std::int64_t enumValue(E member) {
    return static_cast<std::int64_t>(member);
}

// The position in declaration order, from 0 (-1 for a value that is no member).
template <class E> constexpr int enumIndex(E member) {
    const auto& members = EnumTraits<E>::members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].member == member) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The member's own name, as the JSON form shows it ("lottery").
template <class E> constexpr std::string_view enumName(E member) {
    for (const EnumMember<E>& entry : EnumTraits<E>::members) {
        if (entry.member == member) {
            return entry.name;
        }
    }
    return {};
}

// The text form: the enum's name, a point and the member's name ("MessageType.lottery").
template <class E> QString toString(E member) {
    const std::string_view type = EnumTraits<E>::typeName;
    const std::string_view name = enumName(member);
    return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())) + u'.' +
           QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace proto
