#pragma once

#include <QWidget>

#include <functional>

namespace vexo {

class Touch;

// The glyphs of the media library's commands, drawn as paths in the host's on-media colour.
enum class MediaGlyph { crop, draw, plusMinus };

// One command glyph, 24 px, at full strength when its command can run and at 0.35 when not.
class MediaGlyphView final : public QWidget {
public:
    static constexpr int kSide = 24;
    static constexpr double kDimmed = 0.35;

    MediaGlyphView(MediaGlyph glyph, bool enabled, QWidget* parent = nullptr);
    double glyphOpacity() const { return _enabled ? 1.0 : kDimmed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MediaGlyph _glyph;
    bool _enabled;
};

// The row of edit commands under the compose page: crop, draw and plus/minus, spread with equal
// gaps. A command without an action is dimmed and does not react; plus/minus never has one.
class MediaCommandsBar final : public QWidget {
public:
    MediaCommandsBar(std::function<void()> onCrop, std::function<void()> onDraw,
                     std::function<void()> onPlusMinus = {}, QWidget* parent = nullptr);

    Touch& command(MediaGlyph glyph) const;
    MediaGlyphView& glyph(MediaGlyph glyph) const;

private:
    Touch* _commands[3] = {nullptr, nullptr, nullptr};
};

} // namespace vexo
