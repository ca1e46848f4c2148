/*
 * Paints a row of equal tab cells and reports which one was clicked. Icons, labels and the
 * selected pill are drawn directly, while unread badges are child widgets that have to be moved
 * whenever the geometry changes. Painting and badge placement both start from `pillRect()`, which
 * builds on `cellRect()` and `iconTop()`, so they stay aligned. A click only calls `_onSelect`;
 * the highlight moves when the owner calls `setIndex()`.
 */
#include "app/pages/home/home_nav.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/unread_badge.h"
#include "vexo/src/ui/lifetime.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tovik {
namespace {

constexpr double kNavIconSide = 23;
constexpr double kNavLabelGap = 4;
constexpr double kNavNarrowHeight = 64;
constexpr double kNavWideMinTop = 4;
// Badge offset from the icon's top left corner: this far to the right, and `kNavBadgeRise` above
// it.
constexpr double kNavBadgeLeft = 14;
constexpr double kNavBadgeRise = 4;

} // namespace

TovikBottomNav::TovikBottomNav(std::vector<Item> items, std::function<void(int)> onSelect,
                               QWidget* parent)
    : QWidget(parent)
    , _items(std::move(items))
    , _onSelect(std::move(onSelect))
    , _badges(_items.size(), 0)
    , _badgeViews(_items.size()) {
    setCursor(Qt::PointingHandCursor);
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { update(); }),
                    vexo::lifetimeOf(*this));
}

TovikBottomNav::~TovikBottomNav() = default;

void TovikBottomNav::setIndex(int index) {
    if (index != _index) {
        _index = index;
        update();
    }
}

void TovikBottomNav::setBadge(int tab, int count) {
    if (tab < 0 || tab >= static_cast<int>(_badges.size())) {
        return;
    }
    _badges[static_cast<std::size_t>(tab)] = count;
    auto& view = _badgeViews[static_cast<std::size_t>(tab)];
    if (count < 1) {
        delete view;
        return;
    }
    if (!view) {
        view = new UnreadBadge(count, UnreadBadgeTone::aggregate, this);
        // Lets a click on the badge through to the bar, which would otherwise miss it.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until shown.
        view->show();
    } else {
        view->setCount(count);
    }
    // Also needed when only the count changed, because the badge is resized to its new size hint
    // there.
    placeBadges();
}

int TovikBottomNav::badge(int tab) const {
    return tab >= 0 && tab < static_cast<int>(_badges.size())
               ? _badges[static_cast<std::size_t>(tab)]
               : 0;
}

void TovikBottomNav::setWide(bool wide) {
    if (wide != _wide) {
        _wide = wide;
        updateGeometry();
        // The icon's top depends on the wide mode, and a resize event need not follow, so the
        // badges are moved here.
        placeBadges();
        update();
    }
}

// The bar grows when the content needs more than its usual height. In narrow mode, content of 50
// gives max(64, 50) = 64 and `iconTop()` centres it at 7; content of 70 gives a height of 70 and a
// top of 0.
double TovikBottomNav::contentHeight() const {
    const double content = layout::bottomNavContentHeight(1.0);
    const double minTop = _wide ? kNavWideMinTop : 0;
    const double bar = _wide ? layout::wideBottomPanelHeight(1.0) : kNavNarrowHeight;
    return std::max(bar, minTop + content);
}

double TovikBottomNav::iconTop() const {
    const double content = layout::bottomNavContentHeight(1.0);
    const double minTop = _wide ? kNavWideMinTop : 0;
    return std::max(minTop, (contentHeight() - content) / 2);
}

QSize TovikBottomNav::sizeHint() const {
    return {360, static_cast<int>(std::ceil(contentHeight()))};
}

QRectF TovikBottomNav::cellRect(int tab) const {
    // Four items in a width of 360 get 90 each, so tab 2 starts at 180. The check avoids dividing
    // by zero when there are no items.
    const double cell = _items.empty() ? 0 : static_cast<double>(width()) / _items.size();
    return {tab * cell, 0, cell, contentHeight()};
}

QRectF TovikBottomNav::pillRect(int tab) const {
    const QRectF cell = cellRect(tab);
    return {cell.center().x() - kPillWidth / 2, iconTop(), kPillWidth, kPillHeight};
}

void TovikBottomNav::resizeEvent(QResizeEvent*) {
    placeBadges();
}

void TovikBottomNav::placeBadges() {
    for (std::size_t tab = 0; tab < _badgeViews.size(); ++tab) {
        if (UnreadBadge* view = _badgeViews[tab]) {
            const QRectF pill = pillRect(static_cast<int>(tab));
            const double iconLeft = pill.center().x() - kNavIconSide / 2;
            const double iconTopEdge = pill.center().y() - kNavIconSide / 2;
            view->resize(view->sizeHint());
            // With the pill centred at x = 45, the icon starts at 45 - 11.5 = 33.5 and the badge
            // at 47.5, cut to 47.
            view->move(static_cast<int>(iconLeft + kNavBadgeLeft),
                       static_cast<int>(iconTopEdge - kNavBadgeRise));
        }
    }
}

void TovikBottomNav::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    const TextStyle& style = designText().tabLabel;
    const QFont font = style.font();
    painter.setFont(font);
    for (int tab = 0; tab < static_cast<int>(_items.size()); ++tab) {
        const bool selected = tab == _index;
        const QColor ink = selected ? colors.brand : colors.textMuted;
        const QRectF pill = pillRect(tab);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.fillPath(path, colors.brandSoft);
        }
        const QRectF iconBox(pill.center().x() - kNavIconSide / 2,
                             pill.center().y() - kNavIconSide / 2, kNavIconSide, kNavIconSide);
        icons().paint(painter, _items[static_cast<std::size_t>(tab)].icon, iconBox, ink);
        const QRectF cell = cellRect(tab);
        const QRectF labelBox(cell.left() + 2, pill.bottom() + kNavLabelGap, cell.width() - 4,
                              style.lineHeight());
        // Looked up at each paint, so a language change needs no more than an `update()`.
        const QString label = _items[static_cast<std::size_t>(tab)].label.in(l10n());
        painter.setPen(ink);
        painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetricsF(font).elidedText(label, Qt::ElideRight, labelBox.width()));
    }
}

void TovikBottomNav::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _items.empty()) {
        return;
    }
    // A drag can end outside the bar, hence the clamp. With four items in 360, x = 200 gives tab
    // 2, x = 365 gives 4 and is cut to 3, and x = -100 gives -1 and is raised to 0.
    const int tab = std::clamp(
        static_cast<int>(event->position().x() / (static_cast<double>(width()) / _items.size())), 0,
        static_cast<int>(_items.size()) - 1);
    if (_onSelect) {
        _onSelect(tab);
    }
}

} // namespace tovik
