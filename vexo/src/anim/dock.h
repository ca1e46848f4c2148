#pragma once

#include <QLayout>

#include <optional>
#include <vector>

namespace vexo {

// Edge offsets that pin a child inside a stacking layout. A side given on both ends of an axis
// stretches the child between them; one side places it at that distance with its natural size.
struct Pin {
    std::optional<int> left;
    std::optional<int> top;
    std::optional<int> right;
    std::optional<int> bottom;
};

// The placements used to dock controls and banners.
namespace Dock {
// Full width, `offset` logical pixels below the top edge.
Pin top(int offset);
// Natural size in the top-left corner.
Pin topLeft();
// Full width, `bottom` logical pixels above the bottom edge.
Pin bottom(int bottom = 0);
} // namespace Dock

// A layout whose children overlap, each placed by its pin within the layout's rectangle, in the
// order they were added (later above earlier).
class PinLayout : public QLayout {
public:
    explicit PinLayout(QWidget* parent = nullptr) : QLayout(parent) {}
    ~PinLayout() override;

    void addPinned(QWidget* widget, Pin pin);

    void addItem(QLayoutItem* item) override; // pinned to the top-left corner
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Item {
        QLayoutItem* item;
        Pin pin;
    };
    std::vector<Item> _items;
};

} // namespace vexo
