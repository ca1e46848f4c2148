#pragma once

#include "app/core/design/design_motion.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"

#include <QString>

namespace tovik::test {

// Switches the interface language while it lives (the widgets built are told), and back to
// English at its end.
class LanguageScope {
public:
    explicit LanguageScope(const char* language) { set(language); }
    ~LanguageScope() { set("en"); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

    static void set(const char* language) {
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(language)});
    }
};

// Switches the theme while it lives, at once (no cross-fade), and back to light at its end.
class ThemeScope {
public:
    explicit ThemeScope(Brightness brightness) { set(brightness); }
    ~ThemeScope() { set(Brightness::light); }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

    static void set(Brightness brightness) {
        DesignMotion& tokens = motion();
        const bool reduced = tokens.reducedMotion();
        tokens.setReducedMotion(true);
        theme().setMode(brightness);
        tokens.setReducedMotion(reduced);
    }
};

} // namespace tovik::test
