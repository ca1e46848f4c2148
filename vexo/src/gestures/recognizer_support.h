#pragma once

#include <QLineF>
#include <QPointF>

#include <utility>

// Small helpers the recognizers share.
namespace vexo {

inline double pointDistance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

// Runs a handler the recognizer's owner may have left unset.
template <typename F, typename... Args> void callIfSet(const F& callback, Args&&... args) {
    if (callback) {
        callback(std::forward<Args>(args)...);
    }
}

} // namespace vexo
