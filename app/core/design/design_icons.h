#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class QPainter;

namespace tovik {

// One glyph of the interface's icon set, named by its code point in the private-use range
// U+EB34..U+EB99 of the "GlyphsSymbols" icon family. A null glyph draws nothing.
struct IconGlyph {
    char32_t codePoint = 0;

    constexpr bool isNull() const { return codePoint == 0; }
    constexpr bool operator==(const IconGlyph&) const = default;
};

// The icon glyphs and icon sizes of the design system. Every glyph is drawn in a square of its
// size (the em box of an icon-font glyph), single-coloured in the colour it is given.
class DesignIcons {
public:
    static constexpr QStringView kFamily = u"GlyphsSymbols";
    static constexpr char32_t kFirstCodePoint = 0xEB34;
    static constexpr char32_t kLastCodePoint = 0xEB99;

    // The icon size scale.
    static constexpr std::array<double, 8> kSizes = {24, 23, 22, 18, 16, 16, 44, 18};

    // navigation
    static constexpr IconGlyph back{0xEB41};
    static constexpr IconGlyph chevronRight{0xEB8A};
    static constexpr IconGlyph close{0xEB85};
    static constexpr IconGlyph more{0xEB98};
    static constexpr IconGlyph arrowDown{0xEB5B};
    static constexpr IconGlyph search{0xEB5F};
    static constexpr IconGlyph chats{0xEB72};
    static constexpr IconGlyph contacts{0xEB6C};
    static constexpr IconGlyph settings{0xEB40};
    // message actions
    static constexpr IconGlyph reply{0xEB66};
    static constexpr IconGlyph forward{0xEB3E};
    static constexpr IconGlyph copy{0xEB88};
    static constexpr IconGlyph link{0xEB5C};
    static constexpr IconGlyph pin{0xEB53};
    static constexpr IconGlyph edit{0xEB45};
    static constexpr IconGlyph select{0xEB94};
    static constexpr IconGlyph trash{0xEB87};
    static constexpr IconGlyph share{0xEB76};
    static constexpr IconGlyph download{0xEB81};
    static constexpr IconGlyph paste{0xEB44};
    // formatting
    static constexpr IconGlyph format{0xEB78};
    static constexpr IconGlyph bold{0xEB8D};
    static constexpr IconGlyph italic{0xEB4A};
    static constexpr IconGlyph underline{0xEB6F};
    static constexpr IconGlyph strikethrough{0xEB74};
    static constexpr IconGlyph monospace{0xEB5A};
    static constexpr IconGlyph linkOff{0xEB54};
    static constexpr IconGlyph clearFormat{0xEB64};
    // composer and media
    static constexpr IconGlyph send{0xEB4E};
    static constexpr IconGlyph add{0xEB62};
    static constexpr IconGlyph emoji{0xEB3F};
    static constexpr IconGlyph keyboard{0xEB96};
    static constexpr IconGlyph photo{0xEB63};
    static constexpr IconGlyph file{0xEB49};
    static constexpr IconGlyph redEnvelope{0xEB90};
    static constexpr IconGlyph image{0xEB36};
    static constexpr IconGlyph video{0xEB7B};
    static constexpr IconGlyph genericMedia{0xEB5E};
    static constexpr IconGlyph play{0xEB7D};
    static constexpr IconGlyph camera{0xEB5D};
    static constexpr IconGlyph soundOn{0xEB84};
    static constexpr IconGlyph soundOff{0xEB83};
    static constexpr IconGlyph micOff{0xEB57};
    static constexpr IconGlyph pictureInPicture{0xEB58};
    // status
    static constexpr IconGlyph check{0xEB73};
    static constexpr IconGlyph checkDouble{0xEB69};
    static constexpr IconGlyph clock{0xEB6E};
    static constexpr IconGlyph error{0xEB59};
    static constexpr IconGlyph info{0xEB37};
    static constexpr IconGlyph selected{0xEB89};
    static constexpr IconGlyph reconnect{0xEB35};
    // people and groups
    static constexpr IconGlyph personAdd{0xEB71};
    static constexpr IconGlyph personRemove{0xEB8E};
    static constexpr IconGlyph personMissing{0xEB34};
    static constexpr IconGlyph groupAdd{0xEB51};
    static constexpr IconGlyph admin{0xEB42};
    static constexpr IconGlyph muteAll{0xEB99};
    static constexpr IconGlyph logout{0xEB3C};
    static constexpr IconGlyph eye{0xEB7F};
    static constexpr IconGlyph eyeOff{0xEB82};
    // settings
    static constexpr IconGlyph bell{0xEB67};
    static constexpr IconGlyph shield{0xEB80};
    static constexpr IconGlyph devices{0xEB52};
    static constexpr IconGlyph appearance{0xEB86};
    static constexpr IconGlyph folder{0xEB43};
    static constexpr IconGlyph language{0xEB97};
    // devices
    static constexpr IconGlyph deviceIphone{0xEB79};
    static constexpr IconGlyph deviceIpad{0xEB77};
    static constexpr IconGlyph deviceAndroid{0xEB8F};
    static constexpr IconGlyph deviceMac{0xEB61};
    static constexpr IconGlyph deviceWindows{0xEB6D};
    static constexpr IconGlyph deviceLinux{0xEB4D};
    // emoji categories (in the emoji panel's segment order)
    static constexpr IconGlyph emojiPeople{0xEB46};
    static constexpr IconGlyph emojiAnimals{0xEB4F};
    static constexpr IconGlyph emojiFood{0xEB7E};
    static constexpr IconGlyph emojiActivity{0xEB3B};
    static constexpr IconGlyph emojiTravel{0xEB50};
    static constexpr IconGlyph emojiObjects{0xEB6A};
    static constexpr IconGlyph emojiSymbols{0xEB3A};
    static constexpr IconGlyph emojiFlags{0xEB91};

    struct Named {
        IconGlyph glyph;
        const char* name;
    };
    // Every named glyph, in the order of the groups above.
    static std::span<const Named> all();
    // The glyph's name ("back"), or an empty string for a code point without a glyph.
    static QString name(IconGlyph glyph);

    DesignIcons();
    ~DesignIcons();
    DesignIcons(const DesignIcons&) = delete;
    DesignIcons& operator=(const DesignIcons&) = delete;

    // Draws `glyph` filling the square `box` in `color`.
    void paint(QPainter& painter, IconGlyph glyph, const QRectF& box, const QColor& color) const;
    // The glyph as a square pixmap of `size` logical pixels at the given device pixel ratio;
    // null for a glyph that does not exist.
    QPixmap pixmap(IconGlyph glyph, double size, const QColor& color,
                   double devicePixelRatio = 1.0) const;

private:
    struct Cache;
    std::unique_ptr<Cache> _cache;
};

DesignIcons& icons();

} // namespace tovik
