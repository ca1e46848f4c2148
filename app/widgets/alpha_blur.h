#pragma once

#include <QImage>

namespace tovik {

// Blurs the alpha of a premultiplied single-colour image in place with a Gaussian of `sigma`
// pixels (two separable passes, zero outside the image) and leaves it black: the shadow painter
// tints it afterwards.
void blurAlpha(QImage& image, double sigma);

} // namespace tovik
