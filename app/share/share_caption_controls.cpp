#include "app/share/share_caption_controls.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/theme_palette.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tovik {
namespace {

constexpr int kSendSide = 40;
constexpr int kCaptionRadius = 16;
constexpr int kCaptionMaxLines = 4;
constexpr int kCaptionMargin = 10;
// Room QPlainTextEdit wants beyond its lines and margins before it scrolls.
constexpr int kCaptionSlack = 4;

} // namespace

ShareSendCircle::ShareSendCircle(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ShareSendCircle"));
    setFixedSize(kSendSide, kSendSide);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n().sendAction());
}

void ShareSendCircle::setActive(bool active) {
    if (active != _active) {
        _active = active;
        update();
    }
}

void ShareSendCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    painter.setPen(Qt::NoPen);
    painter.setBrush(_active ? palette.brand : palette.fill);
    painter.drawEllipse(rect());
    const QColor glyph = _active ? palette.onBrand : withAlpha(palette.textSecondary, 0.5);
    icons().paint(painter, IconGlyph{0xEB4E}, QRectF(QPointF(11, 11), QSizeF(18, 18)), glyph);
}

void ShareSendCircle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _active && rect().contains(event->pos())) {
        _onTap();
    }
}

ShareCaptionField::ShareCaptionField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("ShareCaption"));
    setFont(designText().body.font());
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rounded fill is painted below; the viewport's square base would show at the corners.
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
    viewport()->setAutoFillBackground(false);
    followThemePalette(*this, {{QPalette::Text, themeColor::textPrimary},
                               {QPalette::PlaceholderText, themeColor::textSecondary}});
    setPlaceholderText(l10n().shareCaptionHint());
    setTabChangesFocus(true);
    document()->setDocumentMargin(kCaptionMargin);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
    fit();
}

void ShareCaptionField::fit() {
    const int line = fontMetrics().lineSpacing();
    const int lines =
        std::clamp(static_cast<int>(document()->size().height()), 1, kCaptionMaxLines);
    setFixedHeight(lines * line + 2 * kCaptionMargin + kCaptionSlack);
    // Past its most lines the field scrolls.
    setVerticalScrollBarPolicy(lines >= kCaptionMaxLines ? Qt::ScrollBarAsNeeded
                                                         : Qt::ScrollBarAlwaysOff);
}

void ShareCaptionField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(designColors().palette().fill);
        painter.drawRoundedRect(QRectF(viewport()->rect()), kCaptionRadius, kCaptionRadius);
    }
    QPlainTextEdit::paintEvent(event);
}

} // namespace tovik
