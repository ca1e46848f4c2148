#pragma once

#include "app/models/emoji/emoji_catalog.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// The strip of group icons above the grid: the recent group's (when there are recent glyphs),
// then one per catalogue group, all equally wide. A click on one asks to jump there.
class EmojiCategoryStrip final : public QWidget {
public:
    struct Item {
        QString key;
        bool recent = false;
        std::optional<EmojiSegment> segment;
    };

    EmojiCategoryStrip(std::function<void(const QString&)> onJump, QWidget* parent);

    void setItems(std::vector<Item> items, std::optional<EmojiSegment> selected);
    const std::vector<Item>& items() const { return _items; }
    QRectF itemRect(int index) const;

    static constexpr double kIconSize = 18;
    static constexpr double kIdleOpacity = 0.45;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(const QString&)> _onJump;
    std::vector<Item> _items;
    std::optional<EmojiSegment> _selected;
};

} // namespace tovik
