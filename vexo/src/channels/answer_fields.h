#pragma once

// Readers of the fields of a native answer or event map that must be there: a missing field or
// one of the wrong kind is a ChannelFormatError naming what was read.

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/value.h"

#include <QSizeF>
#include <QString>

#include <cstdint>

namespace vexo {

// The answer as a map; `what` names it in the failure.
const ValueMap& requiredMap(const Value& answer, const char* what);
std::int64_t requiredInt(const ValueMap& map, const QString& key, const char* what);
double requiredDouble(const ValueMap& map, const QString& key, const char* what);
// The map under `key` with "width" and "height".
QSizeF requiredSize(const ValueMap& map, const QString& key, const char* what);

} // namespace vexo
