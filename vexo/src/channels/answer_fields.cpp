/*
 * Looks a key up in a decoded map and converts what is there to the wanted type. An absent key and
 * a value that will not convert both become an empty result, so one check and one throw cover
 * both.
 */
#include "vexo/src/channels/answer_fields.h"

namespace vexo {

const ValueMap& requiredMap(const Value& answer, const char* what) {
    const ValueMap* map = toMap(answer);
    if (!map) {
        throw ChannelFormatError(std::string(what) + " answered " + describe(answer).toStdString());
    }
    // Nothing is copied: the reference is good only while `answer` lives.
    return *map;
}

std::int64_t requiredInt(const ValueMap& map, const QString& key, const char* what) {
    const Value* value = map.find(key);
    const auto number = value ? toInt(*value) : std::nullopt;
    if (!number) {
        throw ChannelFormatError(std::string(what) + " without " + key.toStdString());
    }
    return *number;
}

double requiredDouble(const ValueMap& map, const QString& key, const char* what) {
    const Value* value = map.find(key);
    const auto number = value ? toDouble(*value) : std::nullopt;
    if (!number) {
        throw ChannelFormatError(std::string(what) + " without " + key.toStdString());
    }
    return *number;
}

QSizeF requiredSize(const ValueMap& map, const QString& key, const char* what) {
    const Value* value = map.find(key);
    const ValueMap* size = value ? toMap(*value) : nullptr;
    if (!size) {
        throw ChannelFormatError(std::string(what) + " without " + key.toStdString());
    }
    // The failure names the inner key, not `key`: a map with only a width of 3 fails as "without
    // height".
    return {requiredDouble(*size, QStringLiteral("width"), what),
            requiredDouble(*size, QStringLiteral("height"), what)};
}

} // namespace vexo
