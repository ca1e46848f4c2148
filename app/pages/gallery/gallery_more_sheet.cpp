/*
 * Builds the gallery's bottom sheet of actions as a screen for the router. buildPresenter() adds a
 * row to the panel for each action that is set, wires its tap to run the action and pop the
 * screen, and wraps the panel in the transition widget that buildTransition() then uses, so it has
 * to run first. The screen holds the panel and the transition widget through guarded pointers,
 * which turn null once Qt destroys the widgets.
 */
#include "app/pages/gallery/gallery_more_sheet.h"

#include "app/core/design/control_styles.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/transitions.h"
#include "vexo/src/anim/x_insets.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tovik {
namespace {

constexpr double kMoreRowSide = 16;
constexpr double kMoreRowTopBottom = 12;
constexpr double kMoreIconSize = 20;
constexpr double kMoreIconGap = 12;
constexpr int kMorePanelTop = 16;
constexpr int kMorePanelBottom = 8;

// The taller of icon and text line sets the height: a line height of 24 gives 48, one of 18 gives
// 24 + 20 = 44.
double moreRowHeight() {
    return 2 * kMoreRowTopBottom + std::max(kMoreIconSize, designText().bodyStrong.lineHeight());
}

// The sheet's panel: the surface colour, its top corners rounded and its bottom ones square,
// across the whole width.
class MorePanel final : public QWidget {
public:
    explicit MorePanel(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("GalleryMoreSheet"));
        setAttribute(Qt::WA_NoSystemBackground);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(0);
        // The bottom inset is read once, when the panel is made, and keeps the last row clear of
        // the window's inset area.
        column->setContentsMargins(0, kMorePanelTop, 0,
                                   kMorePanelBottom +
                                       int(std::lround(vexo::XInsets::instance().insets().bottom)));
    }

    // As wide as the window lets it be, as tall as its rows.
    QSize sizeHint() const override { return {1 << 20, layout()->sizeHint().height()}; }
    // Rows keep one height at any width, so the height in the size hint holds without asking for a
    // width.
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const double r = GalleryMoreSheet::kCornerRadius;
        QPainterPath shape;
        // Runs clockwise from the bottom left. Qt measures arc angles counter-clockwise from the
        // right, so 180 with a sweep of -90 goes from the left side to the top, and 90 with -90
        // from the top to the right side. A radius of 28 needs arc boxes of 56.
        shape.moveTo(box.bottomLeft());
        shape.lineTo(box.left(), box.top() + r);
        shape.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        shape.lineTo(box.right() - r, box.top());
        shape.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        shape.lineTo(box.bottomRight());
        shape.closeSubpath();
        painter.fillPath(shape, designColors().palette().surface);
    }
};

} // namespace

GalleryMoreSheetRow::GalleryMoreSheetRow(IconGlyph icon, QString label, bool destructive,
                                         QWidget* parent)
    : Pressable(parent), _icon(icon), _label(std::move(label)), _destructive(destructive) {
    setFill(destructive ? fills::danger : fills::surface);
    setRingInside(true);
    setAccessibleName(_label);
}

PressableSemantics GalleryMoreSheetRow::semantics() const {
    PressableSemantics semantics = Pressable::semantics();
    semantics.button = true;
    semantics.label = _label;
    return semantics;
}

// The width at which the label fits uncut: one of 100 gives 32 + 20 + 12 + 100 = 164.
QSizeF GalleryMoreSheetRow::visualSizeHint() const {
    const QFontMetricsF metrics(designText().bodyStrong.font());
    return {2 * kMoreRowSide + kMoreIconSize + kMoreIconGap + metrics.horizontalAdvance(_label),
            moreRowHeight()};
}

// The label is elided rather than wrapped, so the width has no say in the height.
double GalleryMoreSheetRow::visualHeightForWidth(double) const {
    return moreRowHeight();
}

QSizeF GalleryMoreSheetRow::visualSizeIn(const QSizeF& widgetSize) const {
    return {widgetSize.width(), moreRowHeight()};
}

void GalleryMoreSheetRow::paintContent(QPainter& painter, const QRectF& visual) {
    const Palette& palette = designColors().palette();
    const QColor colour = _destructive ? palette.danger : palette.textPrimary;
    const QRectF inner =
        visual.adjusted(kMoreRowSide, kMoreRowTopBottom, -kMoreRowSide, -kMoreRowTopBottom);
    const QRectF icon(inner.left(), inner.center().y() - kMoreIconSize / 2, kMoreIconSize,
                      kMoreIconSize);
    icons().paint(painter, _icon, icon, colour);
    // The label takes what the icon leaves: in a row 300 wide the icon spans 16 to 36 and the text
    // 48 to 284.
    const QRectF text(icon.right() + kMoreIconGap, inner.top(),
                      inner.right() - icon.right() - kMoreIconGap, inner.height());
    const QFont font = designText().bodyStrong.font();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(_label, Qt::ElideRight, text.width()));
}

GalleryMoreSheet::GalleryMoreSheet(GalleryMoreActions actions) : _actions(std::move(actions)) {}

// The pointer is null if the widget's parent has already destroyed it, and deleting null does
// nothing.
GalleryMoreSheet::~GalleryMoreSheet() {
    delete _sheet.data();
}

std::vector<GalleryMoreSheetRow*> GalleryMoreSheet::rows() const {
    std::vector<GalleryMoreSheetRow*> found;
    if (_panel) {
        for (QWidget* child : _panel->findChildren<QWidget*>()) {
            // The row class declares no Q_OBJECT, so findChildren cannot pick it out by type and
            // the cast does it instead.
            if (auto* row = dynamic_cast<GalleryMoreSheetRow*>(child)) {
                found.push_back(row);
            }
        }
    }
    return found;
}

QWidget* GalleryMoreSheet::buildPresenter(QWidget* parent) {
    auto* panel = new MorePanel;
    const AppLocalizations& texts = l10n();
    const auto add = [&](IconGlyph icon, QString label, bool destructive,
                         const std::function<void()>& action) {
        // An action the item does not offer is an empty function and gets no row.
        if (!action) {
            return;
        }
        auto* row = new GalleryMoreSheetRow(icon, std::move(label), destructive, panel);
        // The action first, then the sheet goes; what save and share start runs on after it.
        row->setOnTap([this, action] {
            // The sheet can still be tapped while it is leaving; this keeps a quick second tap
            // from running the action twice.
            if (popped()) {
                return;
            }
            action();
            // The action may have closed the sheet itself, and a second pop is then skipped.
            if (!popped()) {
                pop();
            }
        });
        panel->layout()->addWidget(row);
    };
    add(DesignIcons::download, texts.saveAction(), false, _actions.save);
    add(DesignIcons::share, texts.galleryShareAction(), false, _actions.share);
    add(DesignIcons::reply, texts.messageReplyAction(), false, _actions.reply);
    add(DesignIcons::trash, texts.deleteAction(), true, _actions.remove);
    _panel = panel;
    _sheet = new SheetTransition(panel, {.onTapOutside = popAction(), .dim = true}, parent);
    return _sheet;
}

// Needs the transition widget made by buildPresenter(), which it dereferences.
vexo::TransitionFrame GalleryMoreSheet::buildTransition(const vexo::ScreenSlot& slot) const {
    return TovikTransitions::sheet(slot, *_sheet);
}

std::chrono::milliseconds GalleryMoreSheet::transitionDuration() const {
    return motion().sheet.duration();
}

} // namespace tovik
