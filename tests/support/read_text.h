#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tovik::test {

// The text a person reads off a picture, recognised by the tesseract program (one block of
// lines, English), with runs of white space collapsed. Light text on a dark or busy ground is
// turned dark on light and enlarged first, as the recogniser reads that best. Nothing when the
// program is missing or fails.
std::optional<QString> readText(const QImage& picture);

} // namespace tovik::test
