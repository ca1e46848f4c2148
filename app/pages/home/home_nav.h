#pragma once

#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace tovik {

class UnreadBadge;

// The home screen's tab bar: one equal cell per tab with its icon, its label and an optional
// badge; the selected cell has a pill behind its icon and both drawn in the accent colour.
class TovikBottomNav final : public QWidget {
    Q_OBJECT

public:
    struct Item {
        IconGlyph icon;
        Phrase label;
    };

    TovikBottomNav(std::vector<Item> items, std::function<void(int)> onSelect,
                   QWidget* parent = nullptr);
    ~TovikBottomNav() override;

    static constexpr double kPillWidth = 64;
    static constexpr double kPillHeight = 32;

    int index() const { return _index; }
    void setIndex(int index);
    // The badge of a tab; below 1 hides it.
    void setBadge(int tab, int count);
    int badge(int tab) const;
    void setWide(bool wide);
    QRectF cellRect(int tab) const;
    QRectF pillRect(int tab) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double contentHeight() const;
    double iconTop() const;
    void placeBadges();

    std::vector<Item> _items;
    std::function<void(int)> _onSelect;
    std::vector<int> _badges;
    std::vector<QPointer<UnreadBadge>> _badgeViews;
    int _index = 0;
    bool _wide = false;
};

} // namespace tovik
