#pragma once

#include <QString>

namespace tovik {

// The language a catalogue speaks. Every feature area's texts derive from it virtually, so a
// catalogue made of many areas has one language, which the catalogue of each language defines.
class TextsLanguage {
public:
    virtual ~TextsLanguage() = default;

    virtual QString languageCode() const = 0;
    bool isChinese() const { return languageCode() == QLatin1String("zh"); }

protected:
    // The wording of this language.
    QString pick(const char16_t* english, const char16_t* chinese) const {
        return QString::fromUtf16(isChinese() ? chinese : english);
    }
};

} // namespace tovik
