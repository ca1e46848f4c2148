#pragma once

#include "shared/net/format_exception.h"
#include "shared/proto/codec.h"
#include "tests/shared/qt_printers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace proto::test {

inline Bytes hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

inline QByteArray spacedHex(const Encodable& record) {
    return record.toBytes().toHex(' ');
}

inline std::string jsonOf(const Encodable& record) {
    return record.toJson().dump();
}

// The message of the format error that `decode` throws, or a note that it threw none.
template <class Decode> QString formatErrorOf(Decode&& decode) {
    try {
        decode();
    } catch (const FormatException& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace proto::test
