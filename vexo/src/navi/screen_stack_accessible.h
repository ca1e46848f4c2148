#pragma once

#include <QAccessibleWidget>

#include <vector>

namespace vexo {

class ScreenStack;

// What a screen reader finds under the stack: like the keys, it stays with the top covering
// entry and what shows above it; what that entry covers is out of its reach until it closes.
class ScreenStackAccessible final : public QAccessibleWidget {
public:
    explicit ScreenStackAccessible(ScreenStack* stack);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    // The widgets of the entries it reaches, bottom first: the top covering entry (the home
    // entry when none covers) and the shown entries above it.
    std::vector<QWidget*> readable() const;
};

} // namespace vexo
