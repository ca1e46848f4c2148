/*
 * Turns icon code points into tinted pixmaps and draws them from SVG files in the application's
 * resources. A paint request settles the square's size and asks for a pixmap, which is looked up
 * among the finished results first, then tinted from a stored coverage mask, and only failing that
 * rendered from the parsed SVG. What each stage makes is kept in one cache object, reached through
 * a pointer so that the const methods can fill it. The cache takes no lock and QPixmap belongs to
 * the GUI thread, so the drawing calls belong there too.
 */
#include "app/core/design/design_icons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tovik {
namespace {

// The string is also the base name of the SVG resource, so renaming an entry means renaming its
// file. The lookup takes the first match, so a code point should appear once.
constexpr DesignIcons::Named kGlyphs[] = {
    {DesignIcons::back, "back"},
    {DesignIcons::chevronRight, "chevronRight"},
    {DesignIcons::close, "close"},
    {DesignIcons::more, "more"},
    {DesignIcons::arrowDown, "arrowDown"},
    {DesignIcons::search, "search"},
    {DesignIcons::chats, "chats"},
    {DesignIcons::contacts, "contacts"},
    {DesignIcons::settings, "settings"},
    {DesignIcons::reply, "reply"},
    {DesignIcons::forward, "forward"},
    {DesignIcons::copy, "copy"},
    {DesignIcons::link, "link"},
    {DesignIcons::pin, "pin"},
    {DesignIcons::edit, "edit"},
    {DesignIcons::select, "select"},
    {DesignIcons::trash, "trash"},
    {DesignIcons::share, "share"},
    {DesignIcons::download, "download"},
    {DesignIcons::paste, "paste"},
    {DesignIcons::format, "format"},
    {DesignIcons::bold, "bold"},
    {DesignIcons::italic, "italic"},
    {DesignIcons::underline, "underline"},
    {DesignIcons::strikethrough, "strikethrough"},
    {DesignIcons::monospace, "monospace"},
    {DesignIcons::linkOff, "linkOff"},
    {DesignIcons::clearFormat, "clearFormat"},
    {DesignIcons::send, "send"},
    {DesignIcons::add, "add"},
    {DesignIcons::emoji, "emoji"},
    {DesignIcons::keyboard, "keyboard"},
    {DesignIcons::photo, "photo"},
    {DesignIcons::file, "file"},
    {DesignIcons::redEnvelope, "redEnvelope"},
    {DesignIcons::image, "image"},
    {DesignIcons::video, "video"},
    {DesignIcons::genericMedia, "genericMedia"},
    {DesignIcons::play, "play"},
    {DesignIcons::camera, "camera"},
    {DesignIcons::soundOn, "soundOn"},
    {DesignIcons::soundOff, "soundOff"},
    {DesignIcons::micOff, "micOff"},
    {DesignIcons::pictureInPicture, "pictureInPicture"},
    {DesignIcons::check, "check"},
    {DesignIcons::checkDouble, "checkDouble"},
    {DesignIcons::clock, "clock"},
    {DesignIcons::error, "error"},
    {DesignIcons::info, "info"},
    {DesignIcons::selected, "selected"},
    {DesignIcons::reconnect, "reconnect"},
    {DesignIcons::personAdd, "personAdd"},
    {DesignIcons::personRemove, "personRemove"},
    {DesignIcons::personMissing, "personMissing"},
    {DesignIcons::groupAdd, "groupAdd"},
    {DesignIcons::admin, "admin"},
    {DesignIcons::muteAll, "muteAll"},
    {DesignIcons::logout, "logout"},
    {DesignIcons::eye, "eye"},
    {DesignIcons::eyeOff, "eyeOff"},
    {DesignIcons::bell, "bell"},
    {DesignIcons::shield, "shield"},
    {DesignIcons::devices, "devices"},
    {DesignIcons::appearance, "appearance"},
    {DesignIcons::folder, "folder"},
    {DesignIcons::language, "language"},
    {DesignIcons::deviceIphone, "deviceIphone"},
    {DesignIcons::deviceIpad, "deviceIpad"},
    {DesignIcons::deviceAndroid, "deviceAndroid"},
    {DesignIcons::deviceMac, "deviceMac"},
    {DesignIcons::deviceWindows, "deviceWindows"},
    {DesignIcons::deviceLinux, "deviceLinux"},
    {DesignIcons::emojiPeople, "emojiPeople"},
    {DesignIcons::emojiAnimals, "emojiAnimals"},
    {DesignIcons::emojiFood, "emojiFood"},
    {DesignIcons::emojiActivity, "emojiActivity"},
    {DesignIcons::emojiTravel, "emojiTravel"},
    {DesignIcons::emojiObjects, "emojiObjects"},
    {DesignIcons::emojiSymbols, "emojiSymbols"},
    {DesignIcons::emojiFlags, "emojiFlags"},
};

// Rendered glyphs are kept per (glyph, pixel size, colour); a window of controls uses a few
// dozen, so the cache is simply dropped when it grows past this.
constexpr qsizetype kMaxCachedPixmaps = 1024;

// Serves both image caches. The defaulted comparison covers the three fields, and QHash needs it
// to tell apart keys whose hashes collide.
struct PixmapKey {
    char32_t codePoint;
    int pixelSize;
    QRgb color;
    bool operator==(const PixmapKey&) const = default;
};

// Found by argument-dependent lookup, so it has to stay in the namespace of PixmapKey. It must
// hash no field that the comparison ignores, or equal keys could land in different buckets.
size_t qHash(const PixmapKey& key, size_t seed = 0) {
    return qHashMulti(seed, static_cast<uint>(key.codePoint), key.pixelSize, key.color);
}

} // namespace

struct DesignIcons::Cache {
    // A null pointer is a valid entry: it records that this code point has no usable SVG.
    std::unordered_map<char32_t, std::unique_ptr<QSvgRenderer>> renderers;
    // Coverage per (glyph, pixel size), drawn from the SVG once; tinted per colour on demand,
    // so that a theme cross-fade, which changes colours every frame, only tints.
    QHash<PixmapKey, QImage> masks;
    QHash<PixmapKey, QPixmap> pixmaps;

    // Loads the SVG on the first request for a code point and remembers the outcome, including
    // failure, so the table scan and file access happen once per code point. The cache keeps
    // ownership of the returned pointer, which may be null.
    QSvgRenderer* renderer(IconGlyph glyph) {
        auto found = renderers.find(glyph.codePoint);
        if (found == renderers.end()) {
            const QString name = DesignIcons::name(glyph);
            std::unique_ptr<QSvgRenderer> loaded;
            if (!name.isEmpty()) {
                loaded = std::make_unique<QSvgRenderer>(
                    QStringLiteral(":/assets/icons/%1.svg").arg(name));
                // A missing or unparsable file leaves the renderer invalid; it is stored as null
                // so that callers have a single failure case to test.
                if (!loaded->isValid()) {
                    loaded.reset();
                }
            }
            found = renderers.emplace(glyph.codePoint, std::move(loaded)).first;
        }
        return found->second.get();
    }
};

std::span<const DesignIcons::Named> DesignIcons::all() {
    return kGlyphs;
}

QString DesignIcons::name(IconGlyph glyph) {
    const auto* end = std::end(kGlyphs);
    const auto* found = std::find_if(std::begin(kGlyphs), end,
                                     [glyph](const Named& named) { return named.glyph == glyph; });
    return found == end ? QString() : QString::fromLatin1(found->name);
}

DesignIcons::DesignIcons() : _cache(std::make_unique<Cache>()) {}

// Defined here because destroying the unique_ptr needs the complete Cache type, which the header
// only declares.
DesignIcons::~DesignIcons() = default;

QPixmap DesignIcons::pixmap(IconGlyph glyph, double size, const QColor& color,
                            double devicePixelRatio) const {
    // Rounds to whole device pixels, so size 18 at ratio 1.25 gives 22.5 and then 23. The lower
    // bound of 1 keeps a tiny or zero size from asking for an empty image.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * devicePixelRatio)));
    const PixmapKey key{glyph.codePoint, pixels, color.rgba()};
    if (auto found = _cache->pixmaps.constFind(key); found != _cache->pixmaps.constEnd()) {
        return *found;
    }
    // The mask does not depend on colour, so that field is fixed at 0 and requests for different
    // colours share one entry.
    const PixmapKey maskKey{glyph.codePoint, pixels, 0};
    auto mask = _cache->masks.constFind(maskKey);
    if (mask == _cache->masks.constEnd()) {
        QSvgRenderer* renderer = _cache->renderer(glyph);
        // Returns before anything is added to the mask or pixmap cache, so an unknown glyph takes
        // no room in either.
        if (!renderer) {
            return {};
        }
        QImage coverage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels; without this fill, stray values would count as
        // coverage.
        coverage.fill(Qt::transparent);
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(0, 0, pixels, pixels));
        // The painter must let go of the image before it is moved into the cache.
        painter.end();
        mask = _cache->masks.insert(maskKey, std::move(coverage));
    }
    // Tinting works on a copy because the stored mask has to stay untinted for the next colour.
    QImage image = mask->copy();
    {
        QPainter painter(&image);
        // SourceIn replaces the colour and multiplies its alpha by the alpha already there. An
        // opaque tint over a half-covered edge pixel stays half transparent, which preserves the
        // antialiasing.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Checked before the insert, so the cache never holds more than 1024 entries. The masks
    // survive the clearing, and refilling therefore only tints again.
    if (_cache->pixmaps.size() >= kMaxCachedPixmaps) {
        _cache->pixmaps.clear();
    }
    _cache->pixmaps.insert(key, pixmap);
    return pixmap;
}

void DesignIcons::paint(QPainter& painter, IconGlyph glyph, const QRectF& box,
                        const QColor& color) const {
    // Skips calls that could show nothing before they reach the cache.
    if (glyph.isNull() || color.alpha() == 0 || box.isEmpty()) {
        return;
    }
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The glyph stays square in an oblong box: it takes the shorter side and is centred along the
    // longer one.
    const double side = std::min(box.width(), box.height());
    const QPixmap rendered = pixmap(glyph, side, color, dpr);
    if (rendered.isNull()) {
        return;
    }
    // On whole device pixels, so that the glyph is not resampled.
    auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
    // With a centre at 20 and a side of 23 the left edge is 8.5, which becomes 9 at ratio 1 but
    // stays 8.5 at ratio 2, where it is already device pixel 17.
    const QPointF topLeft(snap(box.center().x() - side / 2), snap(box.center().y() - side / 2));
    painter.drawPixmap(QRectF(topLeft, QSizeF(side, side)), rendered, QRectF(rendered.rect()));
}

DesignIcons& icons() {
    static DesignIcons instance;
    return instance;
}

} // namespace tovik
