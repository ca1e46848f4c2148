#pragma once

#include <QWidget>

#include <vector>

namespace tovik::test {

// The widgets of class T below `root`, in `findChildren` order. Unlike `findChildren<T*>`, this
// tells apart classes declared without Q_OBJECT (which qobject_cast takes for plain QWidgets).
template <typename T> std::vector<T*> widgetsOf(const QWidget& root) {
    std::vector<T*> found;
    for (QWidget* child : root.findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) {
            found.push_back(typed);
        }
    }
    return found;
}

// The first widget of class T below `root`, or null.
template <typename T> T* widgetOf(const QWidget& root) {
    const std::vector<T*> found = widgetsOf<T>(root);
    return found.empty() ? nullptr : found.front();
}

} // namespace tovik::test
