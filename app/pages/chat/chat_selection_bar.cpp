/*
 * Draws a row of actions and takes their clicks without child widgets. entries() lists what is
 * offered now, actionRect() works out a box from that list and the bar's width, and both painting
 * and hit testing go through it, so the two agree after a resize or a change of the list. A press
 * stores the action under it, and a release over the same action reports it with its box in global
 * coordinates.
 */
#include "app/pages/chat/chat_selection_bar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

constexpr double kSelectionActionTop = 16;
constexpr double kSelectionActionBottom = 12;
constexpr double kSelectionGlyphGap = 4;
constexpr double kSelectionMinTapSide = 44;

} // namespace

ChatSelectionBar::ChatSelectionBar(std::function<void(Action, QRect)> onAction, QWidget* parent)
    : QWidget(parent), _onAction(std::move(onAction)) {
    setObjectName(QStringLiteral("ChatSelectionBar"));
    // This block serves only to give the line height; paintEvent() and actionRect() set up their
    // own blocks for the labels.
    _text.setStyle(designText().selectionAction);
    _text.setMaxLines(1);
    _text.setAlignment(Qt::AlignHCenter);
    // Labels are looked up in the current language as they are painted, so a repaint is enough
    // when it changes. The subscription ends with the widget.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { update(); }),
                    vexo::lifetimeOf(*this));
}

// The order here is the order from left to right, and the number of entries decides how the width
// is shared.
std::vector<ChatSelectionBar::Entry> ChatSelectionBar::entries() const {
    std::vector<Entry> list;
    if (_forwardOffered) {
        list.push_back({Action::forward, DesignIcons::forward,
                        Phrase(&AppLocalizations::messageForwardAction)});
    }
    list.push_back({Action::remove, DesignIcons::trash, Phrase(&AppLocalizations::deleteAction)});
    return list;
}

void ChatSelectionBar::setForwardOffered(bool offered) {
    if (_forwardOffered != offered) {
        _forwardOffered = offered;
        update();
    }
}

QRectF ChatSelectionBar::actionRect(Action action) const {
    const std::vector<Entry> list = entries();
    // Spaced evenly around: equal room on both sides of every action.
    const double inner = std::max(0.0, width() - 2 * kSelectionSidePadding);
    // At a width of 360 the inner width is 328. Two actions get 164 each, with centres at 98 and
    // 262; Delete alone is centred at 180.
    const double share = list.empty() ? 0 : inner / static_cast<double>(list.size());
    const double textHeight = _text.lineHeight();
    const double height = kSelectionActionTop + kSelectionGlyphSize + kSelectionGlyphGap +
                          textHeight + kSelectionActionBottom;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].action != action) {
            continue;
        }
        TextBlock label;
        label.setStyle(designText().selectionAction);
        label.setText(list[i].label.in(l10n()));
        // The huge width lets the label take its natural width without wrapping.
        const double labelWidth = label.sizeFor(1e6).width();
        // The label gets 8 on either side, but the box is at least 44 wide: a label of 50 gives
        // 66, one of 20 gives 44.
        const double w = std::max({kSelectionMinTapSide, labelWidth + 16, kSelectionGlyphSize});
        const double centre = kSelectionSidePadding + share * (static_cast<double>(i) + 0.5);
        return {centre - w / 2, 0, w, height};
    }
    return {};
}

// Adds up the same parts as actionRect(), so the two must change together. Rounding up keeps a
// fractional line height from being cut off: with 15.6 the sum of 65.6 becomes 66.
QSize ChatSelectionBar::sizeHint() const {
    const double height = kSelectionActionTop + kSelectionGlyphSize + kSelectionGlyphGap +
                          _text.lineHeight() + kSelectionActionBottom;
    return {360, static_cast<int>(std::ceil(height))};
}

void ChatSelectionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    QColor fill = colors.surface;
    // Multiplies the alpha instead of setting it, so a surface colour that is already translucent
    // stays so.
    fill.setAlphaF(fill.alphaF() * 0.94);
    painter.fillRect(rect(), fill);
    painter.fillRect(QRectF(0, 0, width(), 1), colors.divider);
    for (const Entry& entry : entries()) {
        const QRectF box = actionRect(entry.action);
        const QColor color = entry.action == Action::forward ? colors.brand : colors.danger;
        // An empty `_pressed` equals no action. The opacity is put back to 1 after each entry, or
        // the ones after a pressed one would be dimmed too.
        if (_pressed == entry.action) {
            painter.setOpacity(0.6);
        }
        icons().paint(painter, entry.glyph,
                      QRectF(box.center().x() - kSelectionGlyphSize / 2, kSelectionActionTop,
                             kSelectionGlyphSize, kSelectionGlyphSize),
                      color);
        TextBlock label;
        label.setStyle(designText().selectionAction);
        label.setMaxLines(1);
        label.setAlignment(Qt::AlignHCenter);
        label.setText(entry.label.in(l10n()));
        const double top = kSelectionActionTop + kSelectionGlyphSize + kSelectionGlyphGap;
        // Widened by 20 on both sides, so the text stays centred under the glyph; a box of 66
        // leaves it 106.
        label.paint(painter, QRectF(box.left() - 20, top, box.width() + 40, label.lineHeight()),
                    color);
        painter.setOpacity(1);
    }
}

// Should two boxes overlap on a narrow bar, the one first in the list wins.
std::optional<ChatSelectionBar::Action> ChatSelectionBar::actionAt(QPointF position) const {
    for (const Entry& entry : entries()) {
        if (actionRect(entry.action).contains(position)) {
            return entry.action;
        }
    }
    return std::nullopt;
}

void ChatSelectionBar::mousePressEvent(QMouseEvent* event) {
    // A press between the actions or with another button clears the stored action, so a right
    // press during a left one cancels it.
    _pressed = event->button() == Qt::LeftButton ? actionAt(event->position()) : std::nullopt;
    update();
    event->accept();
}

void ChatSelectionBar::mouseReleaseEvent(QMouseEvent* event) {
    // The pressed state is cleared before the handler runs, so the bar is no longer dimmed
    // whatever the release leads to. If Forward is withdrawn while held down, actionAt() can't
    // return it and the release does nothing.
    const std::optional<Action> pressed = std::exchange(_pressed, std::nullopt);
    update();
    if (!pressed || actionAt(event->position()) != pressed || !_onAction) {
        return;
    }
    const QRect box = actionRect(*pressed).toAlignedRect();
    _onAction(*pressed, QRect(mapToGlobal(box.topLeft()), box.size()));
}

} // namespace tovik
