/*
 * Paints a label with a percentage above a thin progress track, beside a cancel link. The strip
 * stores no progress of its own: it shares the job's emitter, and a change of progress, language
 * or theme just requests a repaint that reads the current values.
 */
#include "app/pages/chat/chat_zip_progress_strip.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

ChatZipProgressStrip::ChatZipProgressStrip(const vexo::XZipJob& job, QWidget* parent)
    : QWidget(parent), _progress(job.progress) {
    setObjectName(QStringLiteral("ChatZipProgress"));
    _label.setStyle(designText().footnote);
    _label.setMaxLines(1);
    _cancel = new TextLinkButton(Phrase(&AppLocalizations::cancelAction), this);
    // The cancel function is copied, so the tap does not depend on the job object passed to the
    // constructor.
    _cancel->setOnTap([cancel = job.cancel] {
        if (cancel) {
            cancel();
        }
    });
    auto& bag = vexo::lifetimeOf(*this);
    if (_progress) {
        vexo::disposeBy(vexo::subscribe(*_progress, [this] { update(); }), bag);
    }
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { update(); }), bag);
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), bag);
}

ChatZipProgressStrip::~ChatZipProgressStrip() {
    // Ends the subscriptions before the members they use are destroyed.
    vexo::lifetimeOf(*this).dispose();
}

double ChatZipProgressStrip::fraction() const {
    // A job without progress counts as 0, and values outside 0 to 1 cannot push the fill past the
    // track.
    return _progress ? std::clamp(_progress->value(), 0.0, 1.0) : 0;
}

void ChatZipProgressStrip::resizeEvent(QResizeEvent*) {
    const QSize hint = _cancel->sizeHint();
    _cancel->setGeometry(width() - 12 - hint.width(), (height() - hint.height()) / 2, hint.width(),
                         hint.height());
}

void ChatZipProgressStrip::paintEvent(QPaintEvent*) {
    const Palette& p = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), p.surface);
    painter.fillRect(QRectF(0, 0, width(), 0.5), p.divider);
    // Text and track end 8 before the link. At width 320 with a link 50 wide, the link starts at
    // 258, so the track runs from 12 to 250; at half progress 119 of its 238 are filled.
    const double textRight = _cancel->geometry().left() - 8;
    // Rounded down, so 99.6 percent reads 99 and 100 appears only at the end.
    _label.setText(QStringLiteral("%1 %2%")
                       .arg(l10n().compressingFolder())
                       .arg(static_cast<int>(std::floor(fraction() * 100))));
    _label.paint(painter, QRectF(12, 8, std::max(0.0, textRight - 12), _label.lineHeight()),
                 p.textSecondary);
    const QRectF track(12, height() - 12, std::max(0.0, textRight - 12), 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.fill);
    painter.drawRoundedRect(track, 1.5, 1.5);
    painter.setBrush(p.brand);
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction(), 3)), 1.5,
                            1.5);
}

} // namespace tovik
