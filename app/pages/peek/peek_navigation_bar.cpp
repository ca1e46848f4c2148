/*
 * Paints the title and a divider and passes the mouse on as callbacks, without deciding what is a
 * tap or a drag. The close button is a child that keeps its own presses, so closing does not also
 * start a title gesture.
 */
#include "app/pages/peek/peek_navigation_bar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/widgets/text_block.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace tovik {
namespace {

// The right margin leaves room for the 44 px button and a 10 px gap: a bar of 424 px gives the
// title 360 px.
constexpr double kPeekTitleLeft = 10;
constexpr double kPeekTitleRight = 54;
constexpr double kPeekCloseGlyph = 18.25;

// The 44 px close control at the bar's end.
class PeekCloseButton final : public QWidget {
public:
    PeekCloseButton(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("ChatPeekClose"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF glyph(
            QPointF((width() - kPeekCloseGlyph) / 2, (height() - kPeekCloseGlyph) / 2),
            QSizeF(kPeekCloseGlyph, kPeekCloseGlyph));
        icons().paint(painter, DesignIcons::close, glyph, designColors().palette().textMuted);
    }
    // An ignored press would go on to the bar and count as a press on the title. Accepting it
    // keeps the gesture, release included, with the button.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Sliding off the button before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            _onTap) {
            _onTap();
        }
    }

private:
    std::function<void()> _onTap;
};

} // namespace

PeekNavigationBar::PeekNavigationBar(Actions actions, QString title, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)), _title(std::move(title)) {
    setObjectName(QStringLiteral("ChatPeekTitle"));
    _close = new PeekCloseButton(_actions.close, this);
}

void PeekNavigationBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& palette = designColors().palette();
    painter.fillRect(rect(), palette.surface);
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), palette.divider);
    TextBlock title(_title, designText().headline);
    title.setMaxLines(1);
    const double lineHeight = title.lineHeight();
    title.paint(painter,
                QRectF(kPeekTitleLeft, (height() - lineHeight) / 2,
                       std::max(0.0, width() - kPeekTitleLeft - kPeekTitleRight), lineHeight),
                palette.textPrimary);
}

void PeekNavigationBar::resizeEvent(QResizeEvent*) {
    // A square as high as the bar: at 424 by 44 it starts at x = 380.
    _close->setGeometry(width() - height(), 0, height(), height());
}

void PeekNavigationBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The three gesture callbacks are called without a check, so whoever builds the bar must
        // set them all.
        _actions.pressed(event->globalPosition());
    }
}

void PeekNavigationBar::mouseMoveEvent(QMouseEvent* event) {
    // Without mouse tracking, moves arrive only while a button is held. The button is not checked
    // here, so the receiver has to ignore moves that follow no left press.
    _actions.moved(event->globalPosition());
}

void PeekNavigationBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _actions.released(event->globalPosition());
    }
}

} // namespace tovik
