#pragma once

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"
#include "app/widgets/pressable.h"

namespace tovik {

// A round glyph control of the composer: the attachment toggle, the emoji toggle, the send
// button and the strips' close controls.
class ComposerGlyphButton final : public Pressable {
    Q_OBJECT

public:
    ComposerGlyphButton(IconGlyph icon, Phrase tooltip, double side, double glyph,
                        QWidget* parent = nullptr);

    void setIcon(IconGlyph icon);
    IconGlyph icon() const { return _icon; }
    void setGlyphColor(ThemeColor color, double opacity = 1.0);
    // A filled disc behind the glyph; none by default.
    void setDisc(ThemeColor color);
    void setTurn(double turns);
    // Always a button for assistive technology, dimmed while it has nothing to do (Send with an
    // empty field), so that the composer's controls are found before they can act.
    PressableSemantics semantics() const override;

protected:
    QSizeF visualSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    IconGlyph _icon;
    double _side;
    double _glyph;
    ThemeColor _color = nullptr;
    double _opacity = 1.0;
    ThemeColor _disc = nullptr;
    double _turns = 0;
};

} // namespace tovik
