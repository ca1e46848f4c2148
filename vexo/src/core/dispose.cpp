/*
 * Runs release actions from the back of a list, reporting failures instead of throwing when the
 * bag is destroyed.
 */
#include "vexo/src/core/dispose.h"

#include "vexo/src/core/error_report.h"

#include <QString>

namespace vexo {

Dispose::~Dispose() {
    // Each pass removes at least one action before anything can throw, so the loop ends.
    while (!_actions.empty()) {
        try {
            dispose();
        } catch (...) {
            reportUiError({std::current_exception(),
                           QStringLiteral("vexo"),
                           QStringLiteral("while disposing"),
                           {}});
        }
    }
}

void Dispose::addDispose(std::function<void()> action) {
    if (!_disposed) {
        _actions.push_back(std::move(action));
    }
}

void Dispose::dispose() {
    _disposed = true;
    while (!_actions.empty()) {
        auto action = std::move(_actions.back());
        // Removed before it runs, so a nested dispose cannot repeat it.
        _actions.pop_back();
        action();
    }
}

} // namespace vexo
