#include "app/share/share_caption_controls.h"

#include "app/core/design/control_styles.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/theme_palette.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

namespace tovik {
namespace {

constexpr int kCaptionRadius = 16;
constexpr int kCaptionMaxLines = 4;
constexpr int kCaptionMargin = 10;
// Room QPlainTextEdit wants beyond its lines and margins before it scrolls.
constexpr int kCaptionSlack = 4;

} // namespace

ShareSendCircle::ShareSendCircle(std::function<void()> onTap, QWidget* parent)
    : Pressable(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ShareSendCircle"));
    setShape(StadiumBorder{});
    // In front of the disc: a press darkens it.
    setFill(fills::image);
    setTooltip(Phrase(&AppLocalizations::sendAction));
    setFixedSize(static_cast<int>(kSide), static_cast<int>(kSide));
}

void ShareSendCircle::setActive(bool active) {
    if (active == _active) {
        return;
    }
    _active = active;
    // A surface without a tap is dimmed for readers and takes neither clicks nor keys.
    setOnTap(active ? TapCallback([this] { _onTap(); }) : TapCallback());
    if (QAccessible::isActive()) {
        QAccessible::State dimmed;
        dimmed.disabled = true;
        QAccessibleStateChangeEvent changed(this, dimmed);
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

PressableSemantics ShareSendCircle::semantics() const {
    PressableSemantics semantics = Pressable::semantics();
    semantics.button = true;
    semantics.enabled = _active;
    return semantics;
}

void ShareSendCircle::paintContent(QPainter& painter, const QRectF& visual) {
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    painter.setPen(Qt::NoPen);
    painter.setBrush(_active ? palette.brand : palette.fill);
    painter.drawEllipse(visual);
    const QColor glyph = _active ? palette.onBrand : withAlpha(palette.textSecondary, 0.5);
    const double side = 18;
    icons().paint(painter, IconGlyph{0xEB4E},
                  QRectF(visual.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), glyph);
}

ShareCaptionField::ShareCaptionField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("ShareCaption"));
    setFont(designText().body.font());
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab walks on to the send button rather than writing a tab into the caption.
    setTabChangesFocus(true);
    // The rounded fill is painted below; the viewport's square base would show at the corners.
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
    viewport()->setAutoFillBackground(false);
    followThemePalette(*this, {{QPalette::Text, themeColor::textPrimary},
                               {QPalette::PlaceholderText, themeColor::textSecondary}});
    setPlaceholderText(l10n().shareCaptionHint());
    // Named by its hint, as the composer is.
    setAccessibleName(l10n().shareCaptionHint());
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
