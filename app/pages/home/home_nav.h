#pragma once

#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <set>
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

// The row of folder chips above the chat list: "All" and one chip per folder, the chosen one
// filled; a chip can carry a dot (unread chats inside). It scrolls sideways and keeps the
// chosen chip in view.
class ChipBar final : public QWidget {
    Q_OBJECT

public:
    explicit ChipBar(std::function<void(int)> onSelect, QWidget* parent = nullptr);
    ~ChipBar() override;

    static constexpr double kSidePadding = 14;
    static constexpr double kChipGap = 4;
    // Above and below: 8 less half of what the tap target adds to a chip.
    static double verticalPadding();

    void setChips(QStringList labels, int index, std::set<int> dotted);
    const QStringList& labels() const { return _labels; }
    int index() const { return _index; }
    const std::set<int>& dotted() const { return _dotted; }
    double scrollOffset() const { return _offset; }
    QRectF chipRect(int chip) const; // in widget coordinates, scrolled

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double chipWidth(int chip) const;
    double contentWidth() const;
    void revealSelected();
    void scrollTo(double offset);

    std::function<void(int)> _onSelect;
    QStringList _labels;
    int _index = 0;
    std::set<int> _dotted;
    double _offset = 0;
};

} // namespace tovik
