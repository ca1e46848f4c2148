#include "app/core/design/design_motion.h"
#include "app/pages/chat/chat_view.h"
#include "app/widgets/motion_size.h"

#include <cmath>

namespace tovik {

QWidget* ChatView::slotWidget(Slot slot) const {
    return _slots[static_cast<int>(slot)];
}

void ChatView::setSlot(Slot slot, QWidget* widget) {
    QPointer<QWidget>& held = _slots[static_cast<int>(slot)];
    if (held && held != widget) {
        held->hide();
        held->deleteLater();
    }
    held = widget;
    if (widget) {
        // A widget that hid itself (the scroll-to-bottom button at the newest end) stays hidden.
        const bool hidden =
            widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (slot == Slot::banner) {
            if (!_pinBannerClip) {
                // Cuts the banner to the height it shows while that height moves.
                _pinBannerClip = new QWidget(this);
                _pinBannerClip->setObjectName(QStringLiteral("ChatPinnedBannerClip"));
            }
            widget->setParent(_pinBannerClip);
        } else {
            widget->setParent(this);
        }
        widget->setVisible(!hidden);
    }
    place();
}

int ChatView::placePinBanner(int width) {
    QWidget* banner = slotWidget(Slot::banner);
    const int target = !banner                       ? 0
                       : banner->hasHeightForWidth() ? banner->heightForWidth(width)
                                                     : banner->sizeHint().height();
    if (target != _pinBannerTarget) {
        _pinBannerTarget = target;
        const MotionToken& token = motion().banner;
        _pinBannerHeight.animateTo(target, motionSizeDuration(token),
                                   [&token](double t) { return token.curve(t); });
    }
    const int shown = static_cast<int>(std::ceil(_pinBannerHeight.value() - 1e-6));
    if (_pinBannerClip) {
        _pinBannerClip->setGeometry(0, kBarHeight, width, shown);
        _pinBannerClip->setVisible(banner || shown > 0);
        _pinBannerClip->raise();
    }
    if (banner) {
        // At its full height, its lower edge on the clip's: it comes out from under the bar.
        banner->setGeometry(0, shown - target, width, target);
    }
    return shown;
}

} // namespace tovik
