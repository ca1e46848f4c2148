/*
 * Draws a phrase as wrapped text and keeps its wording current. The constructor and a language
 * subscription both lead to one step that words the phrase, stores the result in the text block
 * and the accessible name, and asks for a new layout and repaint. Size hints and painting both
 * work from that text block, while the colour is fetched through a callback at paint time.
 */
#include "app/widgets/text_label.h"

#include "app/l10n/current_l10n.h"
#include "app/widgets/kit_accessibility.h"
#include "vexo/src/ui/lifetime.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovik {

TextLabel::TextLabel(Phrase text, const TextStyle& style, ColorOf color, QWidget* parent)
    : QWidget(parent), _phrase(std::move(text)), _text(QString(), style), _color(std::move(color)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A text a screen reader reads out as it is.
    setAccessibleRole(*this, QAccessible::StaticText);
    applyText();
    // The callback captures this, so the subscription is tied to the label's lifetime and ends
    // with it.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { applyText(); }),
                    vexo::lifetimeOf(*this));
}

TextLabel::~TextLabel() = default;

void TextLabel::setText(Phrase text) {
    _phrase = std::move(text);
    applyText();
}

void TextLabel::applyText() {
    const QString text = _phrase.in(l10n());
    // Equal wording skips the relayout. The accessible name is compared too, so one that was
    // changed elsewhere is written again.
    if (text == _text.text() && accessibleName() == text) {
        return;
    }
    _text.setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
    _text.setAlignment(alignment);
    update();
}

void TextLabel::setMaxLines(int maxLines) {
    _text.setMaxLines(maxLines);
    updateGeometry();
    update();
}

void TextLabel::setColor(ColorOf color) {
    _color = std::move(color);
    update();
}

void TextLabel::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize TextLabel::sizeHint() const {
    const int width = static_cast<int>(std::ceil(_text.maxIntrinsicWidth()));
    return {width, heightForWidth(width)};
}

QSize TextLabel::minimumSizeHint() const {
    const int width = static_cast<int>(std::ceil(_text.minIntrinsicWidth()));
    return {width, heightForWidth(width)};
}

int TextLabel::heightForWidth(int width) const {
    // A width of zero or less is measured as one pixel; rounding up keeps a fractional height from
    // being cut.
    return static_cast<int>(std::ceil(_text.sizeFor(std::max(1, width)).height()));
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _text.paint(painter, QRectF(rect()), _color());
}

void TextLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        _onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tovik
