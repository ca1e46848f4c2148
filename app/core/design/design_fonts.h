#pragma once

#include <QString>
#include <QStringList>

namespace tovik {

// Makes the interface's text face the application's default font, with the CJK family and the
// colour emoji family (last) as fallbacks, so that widgets Qt paints itself (text inputs,
// tooltips) match the painted ones. Returns the families of the font set that are not
// installed; text in them falls back to what fontconfig offers.
QStringList installDesignFonts();

// The licence of the monospace font, packaged with the application.
QString monoFontLicenseText();

} // namespace tovik
