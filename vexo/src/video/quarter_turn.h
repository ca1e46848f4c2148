#pragma once

#include <QImage>

namespace vexo {

// `source` turned clockwise by `quarterTurns` (0–3) into `target`, whose buffer is kept when it
// already has the turned size and the source's format. The rows are shared out over the global
// thread pool: a quarter turn reads the source down its columns, which one core does slowly.
// Only 32-bit formats are turned here; others go through QImage::transformed.
void turnQuarters(const QImage& source, int quarterTurns, QImage& target);

} // namespace vexo
