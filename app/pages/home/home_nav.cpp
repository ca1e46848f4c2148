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
#include <QWheelEvent>

#include <algorithm>

namespace tovik {
namespace {

constexpr double kNavIconSide = 23;
constexpr double kNavLabelGap = 4;
constexpr double kNavNarrowHeight = 64;
constexpr double kNavWideMinTop = 4;
constexpr double kNavBadgeLeft = 14;
constexpr double kNavBadgeRise = 4;
constexpr double kChipCorner = 8;
constexpr double kChipSidePadding = 12;
constexpr double kChipDotSide = 8;

} // namespace

// ---- bottom navigation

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
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->show();
    } else {
        view->setCount(count);
    }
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
        placeBadges();
        update();
    }
}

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
    const int tab = std::clamp(
        static_cast<int>(event->position().x() / (static_cast<double>(width()) / _items.size())), 0,
        static_cast<int>(_items.size()) - 1);
    if (_onSelect) {
        _onSelect(tab);
    }
}

// ---- chip bar

ChipBar::ChipBar(std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _onSelect(std::move(onSelect)) {
    setCursor(Qt::PointingHandCursor);
}

ChipBar::~ChipBar() = default;

double ChipBar::verticalPadding() {
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    return 8 - grow / 2;
}

void ChipBar::setChips(QStringList labels, int index, std::set<int> dotted) {
    const bool reveal = labels != _labels || index != _index;
    _labels = std::move(labels);
    _index = index;
    _dotted = std::move(dotted);
    if (reveal) {
        revealSelected();
    }
    update();
}

double ChipBar::chipWidth(int chip) const {
    const QString& label = _labels[chip];
    const bool selected = chip == _index;
    const QFont font = (selected ? designText().chipSelected : designText().chip).font();
    double w = 2 * kChipSidePadding + QFontMetricsF(font).horizontalAdvance(label);
    if (_dotted.contains(chip)) {
        w += 4 + kChipDotSide;
    }
    return std::ceil(w);
}

double ChipBar::contentWidth() const {
    double w = 2 * kSidePadding;
    for (int chip = 0; chip < _labels.size(); ++chip) {
        w += chipWidth(chip) + (chip > 0 ? kChipGap : 0);
    }
    return w;
}

QRectF ChipBar::chipRect(int chip) const {
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    const double top = verticalPadding() + grow / 2;
    double x = kSidePadding - _offset;
    for (int i = 0; i < chip; ++i) {
        x += chipWidth(i) + kChipGap;
    }
    return {x, top, chipWidth(chip), layout::chipHeight(1.0)};
}

QSize ChipBar::sizeHint() const {
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    return {360,
            static_cast<int>(std::ceil(2 * verticalPadding() + grow + layout::chipHeight(1.0)))};
}

void ChipBar::scrollTo(double offset) {
    const double most = std::max(0.0, contentWidth() - width());
    _offset = std::clamp(offset, 0.0, most);
    update();
}

void ChipBar::revealSelected() {
    if (_index < 0 || _index >= _labels.size() || width() <= 0) {
        return;
    }
    const QRectF chip = chipRect(_index);
    const double left = chip.left() - kSidePadding + _offset;
    const double right = chip.right() + kSidePadding + _offset;
    if (left < _offset) {
        scrollTo(left);
    } else if (right > _offset + width()) {
        scrollTo(right - width());
    }
}

void ChipBar::resizeEvent(QResizeEvent*) {
    scrollTo(_offset);
    revealSelected();
}

void ChipBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    for (int chip = 0; chip < _labels.size(); ++chip) {
        const QRectF box = chipRect(chip);
        if (box.right() < 0 || box.left() > width()) {
            continue;
        }
        const bool selected = chip == _index;
        QPainterPath path;
        path.addRoundedRect(box, kChipCorner, kChipCorner);
        painter.fillPath(path, selected ? colors.brandSoft : colors.fill);
        const TextStyle& style = selected ? designText().chipSelected : designText().chip;
        painter.setFont(style.font());
        painter.setPen(selected ? colors.brand : colors.textSecondary);
        const QRectF text(box.left() + kChipSidePadding, box.top(),
                          box.width() - 2 * kChipSidePadding, box.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, _labels[chip]);
        if (_dotted.contains(chip)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.brand);
            painter.drawEllipse(QRectF(box.right() - kChipSidePadding - kChipDotSide,
                                       box.center().y() - kChipDotSide / 2, kChipDotSide,
                                       kChipDotSide));
        }
    }
    painter.setPen(QPen(colors.divider, 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void ChipBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    for (int chip = 0; chip < _labels.size(); ++chip) {
        // The tap target reaches above and below the drawn chip.
        if (chipRect(chip)
                .adjusted(-kChipGap / 2, -grow / 2, kChipGap / 2, grow / 2)
                .contains(event->position())) {
            if (_onSelect) {
                _onSelect(chip);
            }
            return;
        }
    }
}

void ChipBar::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    scrollTo(_offset - (delta.x() != 0 ? delta.x() : delta.y()) / 2.0);
    event->accept();
}

} // namespace tovik
