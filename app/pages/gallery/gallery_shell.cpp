#include "app/pages/gallery/gallery_shell.h"

namespace tovik {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace tovik
