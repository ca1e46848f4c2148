/*
 * Paints a one-line strip with an icon and a short notice centred as one group, taking words and
 * colours from the flag given to showFor and every position from the current width.
 */
#include "app/pages/chat/chat_mute_banner.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

ChatMuteBanner::ChatMuteBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatMuteBanner"));
    _text.setStyle(designText().footnote);
    _text.setMaxLines(1);
    // Clicks and moves pass through to whatever lies beneath the strip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatMuteBanner::showFor(bool forMe) {
    _forMe = forMe;
    _text.setText(forMe ? l10n().chatMuteAllNotice() : l10n().chatMutedAdminCanSpeak());
    update();
}

int ChatMuteBanner::bannerHeight() const {
    // Eight units above and below the line, the same 8 that paintEvent uses. A line height of 17.5
    // gives 33.5, rounded up to 34.
    return static_cast<int>(std::ceil(_text.lineHeight() + 16));
}

void ChatMuteBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), _forMe ? colors.fill : colors.brandSoft);
    QColor line = colors.divider;
    line.setAlphaF(line.alphaF() * 0.4);
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), line);
    const QColor ink = _forMe ? colors.textSecondary : colors.onBrandSoft;
    // At width 200 the text may take 200 - 24 - 12 - 6 = 158. A text 100 wide then starts its
    // group at (200 - 118) / 2 = 41.
    const double available = std::max(0.0, width() - 24 - kIconSide - kIconGap);
    const double textWidth = std::min(available, _text.sizeFor(available).width());
    const double left = (width() - (kIconSide + kIconGap + textWidth)) / 2;
    const double iconTop = 8 + (_text.lineHeight() - kIconSide) / 2;
    icons().paint(painter, DesignIcons::muteAll, QRectF(left, iconTop, kIconSide, kIconSide), ink);
    _text.paint(painter, QRectF(left + kIconSide + kIconGap, 8, textWidth, height() - 16), ink);
}

} // namespace tovik
