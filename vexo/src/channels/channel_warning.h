#pragma once

#include <QString>
#include <QtGlobal>

namespace vexo {

// A channel problem nobody awaits an answer for: it goes to the log.
inline void channelWarning(const QString& text) {
    qWarning("channels: %s", qPrintable(text));
}

} // namespace vexo
