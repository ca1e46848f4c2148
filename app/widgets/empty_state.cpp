/*
 * Shows a centred placeholder in one of two forms: a glyph on a disc with a title and, if given, a
 * message and a button, or just the title. place() is the one source of geometry, from which the
 * size hints, the painting, the button's position and the rectangle getters are derived. Changes
 * come in through setSettings(), which updates the texts and the button before it asks for a
 * layout, since place() measures them.
 */
#include "app/widgets/empty_state.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/buttons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kDiscToText = 16;
constexpr double kTitleToMessage = 8;
constexpr double kTextToButton = 20;
constexpr int kMessageLines = 2;

} // namespace

// The alignments, the message's style and its limit of two lines do not depend on the settings and
// are set once; the rest takes the same path as later changes.
EmptyState::EmptyState(Settings settings, QWidget* parent) : QWidget(parent) {
    _title.setAlignment(Qt::AlignHCenter);
    _message.setAlignment(Qt::AlignHCenter);
    _message.setStyle(designText().detail);
    _message.setMaxLines(kMessageLines);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSettings(std::move(settings));
}

EmptyState::~EmptyState() = default;

void EmptyState::setSettings(Settings settings) {
    _settings = std::move(settings);
    _title.setStyle(illustrated() ? designText().rowTitle : designText().body);
    _title.setText(_settings.title);
    _message.setText(_settings.message.value_or(QString()));

    // The plain form shows only its title: a message and an action are ignored there.
    const bool wantsButton = illustrated() && _settings.action.has_value();
    if (!wantsButton) {
        // place() and resizeEvent() test _button, so removing it also takes its gap and height out
        // of the layout.
        delete _button.data();
    } else {
        if (!_button) {
            _button = new SecondaryButton(_settings.action->label, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            _button->show();
        }
        _button->setLabel(_settings.action->label);
        _button->setOnTap(_settings.action->onTap);
        _button->setFilled(_settings.onSurface);
        _button->setSize(ButtonSize::regular);
    }
    setAccessibleName(_settings.title);
    updateGeometry();
    // Called by hand because new settings can move the button while the widget keeps its size, and
    // then no resize event comes. The handler does not use its argument, so null will do.
    resizeEvent(nullptr);
    update();
}

QColor EmptyState::secondaryColor() const {
    const Palette& p = designColors().palette();
    return _settings.onSurface ? p.textSecondary : p.textMuted;
}

// Gives the rectangles of the parts within a box, and the size of the content by itself. Callers
// that want only that size pass a height of 0 and do not read the rectangles. A part that is
// absent keeps an empty rectangle.
EmptyState::Placement EmptyState::place(const QSizeF& box) const {
    Placement placement;
    const double width = box.width();
    if (!illustrated()) {
        const QSizeF title = _title.sizeFor(width);
        placement.content = title;
        // A title 200 wide and 20 high in a box of 300 by 100 goes to x = 50, y = 40.
        placement.title = QRectF((width - std::min(title.width(), width)) / 2,
                                 (box.height() - title.height()) / 2,
                                 std::min(title.width(), width), title.height());
        return placement;
    }

    const double textWidth = std::min(kTextWidth, width);
    const QSizeF title = _title.sizeFor(textWidth);
    const bool hasMessage = !_message.text().isEmpty();
    const QSizeF message = hasMessage ? _message.sizeFor(textWidth) : QSizeF();
    QSizeF button;
    if (_button) {
        const double buttonWidth = std::min<double>(_button->sizeHint().width(), width);
        button = QSizeF(buttonWidth, _button->heightForWidth(static_cast<int>(buttonWidth)));
    }

    // A title of 20, a message of 40 and a button of 36 give kDiscSide + 16 + 20 + 8 + 40 + 20 +
    // 36 = kDiscSide + 140; without the message it is 48 less.
    double height = kDiscSide + kDiscToText + title.height();
    if (hasMessage) {
        height += kTitleToMessage + message.height();
    }
    if (_button) {
        height += kTextToButton + button.height();
    }
    const double contentWidth = std::max({kDiscSide, std::min(title.width(), textWidth),
                                          std::min(message.width(), textWidth), button.width()});
    placement.content = QSizeF(contentWidth, height);

    const double centre = width / 2;
    // A box lower than the content gives a negative start, so the overflow is shared between top
    // and bottom.
    double y = (box.height() - height) / 2;
    placement.disc = QRectF(centre - kDiscSide / 2, y, kDiscSide, kDiscSide);
    y += kDiscSide + kDiscToText;
    // Spans the whole text width and leaves the centring to the text's alignment, while the
    // content width above is based on measured widths.
    placement.title = QRectF(centre - textWidth / 2, y, textWidth, title.height());
    y += title.height();
    if (hasMessage) {
        y += kTitleToMessage;
        placement.message = QRectF(centre - textWidth / 2, y, textWidth, message.height());
        y += message.height();
    }
    if (_button) {
        y += kTextToButton;
        placement.button = QRectF(centre - button.width() / 2, y, button.width(), button.height());
    }
    return placement;
}

QRectF EmptyState::discRect() const {
    return place(QSizeF(size())).disc;
}

QRectF EmptyState::titleRect() const {
    return place(QSizeF(size())).title;
}

QRectF EmptyState::messageRect() const {
    return place(QSizeF(size())).message;
}

QSize EmptyState::sizeHint() const {
    // Texts ask for the width they need unwrapped, up to kTextWidth in the illustrated form, where
    // the disc sets the minimum. A wider button widens the hint further, and the height is then
    // measured at the final width.
    const double width =
        illustrated()
            ? std::max(kDiscSide, std::min(kTextWidth, std::max(_title.maxIntrinsicWidth(),
                                                                _message.maxIntrinsicWidth())))
            : _title.maxIntrinsicWidth();
    double hinted = width;
    if (_button) {
        hinted = std::max<double>(hinted, _button->sizeHint().width());
    }
    const QSizeF content = place(QSizeF(hinted, 0)).content;
    return {static_cast<int>(std::ceil(hinted)), static_cast<int>(std::ceil(content.height()))};
}

int EmptyState::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(place(QSizeF(width, 0)).content.height()));
}

void EmptyState::resizeEvent(QResizeEvent*) {
    if (_button) {
        // toAlignedRect() grows outwards to whole pixels, so the button does not end up smaller
        // than its computed rectangle.
        _button->setGeometry(place(QSizeF(size())).button.toAlignedRect());
    }
}

void EmptyState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Placement placement = place(QSizeF(size()));
    const Palette& p = designColors().palette();
    if (!illustrated()) {
        _title.paint(painter, placement.title, secondaryColor());
        return;
    }
    QPainterPath disc;
    disc.addEllipse(placement.disc);
    painter.fillPath(disc, p.brandSoft);
    const QPointF c = placement.disc.center();
    // The glyph is dereferenced without a test, so illustrated() may be true only when one is set.
    icons().paint(painter, *_settings.glyph,
                  QRectF(c.x() - kGlyphSize / 2, c.y() - kGlyphSize / 2, kGlyphSize, kGlyphSize),
                  p.onBrandSoft);
    _title.paint(painter, placement.title, p.textPrimary);
    // The rectangle is empty when place() found no message text.
    if (!placement.message.isEmpty()) {
        _message.paint(painter, placement.message, secondaryColor());
    }
}

} // namespace tovik
