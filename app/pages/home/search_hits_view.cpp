#include "app/pages/home/search_hits_view.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/avatar.h"
#include "app/widgets/desktop_scrollbar.h"
#include "vexo/src/anim/drag_gesture.h"
#include "vexo/src/anim/scroll_physics.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {
namespace {

constexpr double kHitAvatarSide = 52;
constexpr double kHitSidePadding = 14;
constexpr double kHitAvatarGap = 12;

QString elidedHitText(const QString& text, const QFont& font, double width) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font).elidedText(line, Qt::ElideRight, std::max(0.0, width));
}

} // namespace

SearchHitsView::SearchHitsView(QWidget* parent)
    : vexo::ScrollView(parent, nullptr, std::make_shared<vexo::BouncingScrollPhysics>()) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent); // the rows' background fills the view
    _scrollbar = new DesktopScrollbar(*this);
    listenToPointer([this](PointerPhase phase, QPointF global) {
        switch (phase) {
        case PointerPhase::down:
            _tapFrom = global;
            break;
        case PointerPhase::move:
            if (_tapFrom && (global - *_tapFrom).manhattanLength() > vexo::DragGesture::kSlop) {
                _tapFrom.reset(); // a drag, not a click
            }
            break;
        case PointerPhase::up:
            if (_tapFrom && !_pressStoppedFling) {
                tapped(global);
            }
            _tapFrom.reset();
            break;
        case PointerPhase::cancel:
            _tapFrom.reset();
            break;
        }
    });
}

SearchHitsView::~SearchHitsView() = default;

DesktopScrollbar& SearchHitsView::scrollbar() const {
    return *_scrollbar;
}

void SearchHitsView::setRows(std::vector<SearchHitRow> rows) {
    _rows = std::move(rows);
    relayout();
    position().jumpTo(position().minScrollExtent());
    update();
}

void SearchHitsView::layoutContent() {
    const double content = static_cast<double>(_rows.size()) * kRowHeight;
    position().applyViewportDimension(height());
    position().applyContentDimensions(0.0, std::max(0.0, content - height()));
    update();
}

void SearchHitsView::mousePressEvent(QMouseEvent* event) {
    _pressStoppedFling = position().isScrolling().value();
    vexo::ScrollView::mousePressEvent(event);
}

std::optional<int> SearchHitsView::rowAt(QPointF viewPoint) const {
    const double y = viewPoint.y() + offset();
    if (y < 0 || viewPoint.x() < 0 || viewPoint.x() >= width()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(y / kRowHeight);
    if (index >= _rows.size()) {
        return std::nullopt;
    }
    return static_cast<int>(index);
}

void SearchHitsView::tapped(QPointF globalPosition) {
    const auto index = rowAt(mapFromGlobal(globalPosition));
    if (!index) {
        return;
    }
    // Opening may replace the rows: keep the action alive while it runs.
    const auto onTap = _rows[static_cast<std::size_t>(*index)].onTap;
    if (onTap) {
        onTap();
    }
}

void SearchHitsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), colors.scaffold);
    // Past either end while it bounces, only the rows that exist.
    const double top = offset();
    const int first = std::max(0, static_cast<int>(std::floor(top / kRowHeight)));
    const int last = std::min(static_cast<int>(_rows.size()),
                              static_cast<int>(std::ceil((top + height()) / kRowHeight)));
    const QFont titleFont = designText().rowTitle.font();
    const QFont subtitleFont = designText().subhead.font();
    const QFont timeFont = designText().footnote.font();
    const QFont initialsFont = designText().rowTitle.withSize(kHitAvatarSide * 0.36).font();
    _painted = 0;
    for (int index = first; index < last; ++index) {
        const SearchHitRow& row = _rows[static_cast<std::size_t>(index)];
        const double y = index * kRowHeight - top;
        const double avatarTop = y + (kRowHeight - kHitAvatarSide) / 2;
        QPainterPath tile =
            TovikAvatar::shape(kHitAvatarSide).translated(kHitSidePadding, avatarTop);
        const auto [fill, ink] = designColors().avatar(row.avatarId, !row.avatarId);
        painter.fillPath(tile, fill);
        painter.setFont(initialsFont);
        painter.setPen(ink);
        painter.drawText(QRectF(kHitSidePadding, avatarTop, kHitAvatarSide, kHitAvatarSide),
                         Qt::AlignCenter, TovikAvatar::initials(row.title));

        const double left = kHitSidePadding + kHitAvatarSide + kHitAvatarGap;
        double right = width() - kHitSidePadding;
        const double titleHeight = designText().rowTitle.lineHeight();
        const double linesHeight =
            titleHeight + (row.subtitle.isEmpty() ? 0 : 4 + designText().subhead.lineHeight());
        const double lineTop = y + (kRowHeight - linesHeight) / 2;
        if (!row.time.isEmpty()) {
            const double w = QFontMetricsF(timeFont).horizontalAdvance(row.time);
            painter.setFont(timeFont);
            painter.setPen(colors.textSecondary);
            painter.drawText(QRectF(right - w, lineTop, w, titleHeight),
                             Qt::AlignRight | Qt::AlignVCenter, row.time);
            right -= w + 8;
        }
        painter.setFont(titleFont);
        painter.setPen(colors.textPrimary);
        painter.drawText(QRectF(left, lineTop, right - left, titleHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         elidedHitText(row.title, titleFont, right - left));
        if (!row.subtitle.isEmpty()) {
            const double subtitleTop = lineTop + titleHeight + 4;
            const double subtitleWidth = width() - kHitSidePadding - left;
            painter.setFont(subtitleFont);
            painter.setPen(colors.textSecondary);
            painter.drawText(
                QRectF(left, subtitleTop, subtitleWidth, designText().subhead.lineHeight()),
                Qt::AlignLeft | Qt::AlignVCenter,
                elidedHitText(row.subtitle, subtitleFont, subtitleWidth));
        }
        ++_painted;
    }
}

} // namespace tovik
