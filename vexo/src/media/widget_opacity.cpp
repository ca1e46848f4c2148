/*
 * Fades a widget through an opacity effect that is made on the first dimming, reused by later ones
 * and dropped at full opacity.
 */
#include "vexo/src/media/widget_opacity.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace vexo {

void setWidgetOpacity(QWidget& widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (opacity >= 1) {
        if (effect) {
            // Qt deletes the effect it replaces, so `effect` must not be used after this.
            widget.setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace vexo
