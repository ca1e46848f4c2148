#pragma once

#include "app/core/design/design_icons.h"
#include "app/core/design/design_shadows.h"
#include "app/l10n/phrase.h"
#include "app/widgets/fade_animation.h"
#include "app/widgets/pressable.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tovik {

// The interaction states a field frame shows: only focus and error change its look.
struct FieldStates {
    bool focused = false;
    bool error = false;
    bool operator==(const FieldStates&) const = default;
};

// The circular control at the end of a field frame: a 34 circle with an 18 glyph.
class FieldButton final : public Pressable {
    Q_OBJECT

public:
    FieldButton(IconGlyph icon, Phrase tooltip, QWidget* parent = nullptr);
    void setIcon(IconGlyph icon);
    IconGlyph icon() const { return _icon; }
    void setIconColor(std::optional<QColor> color);
    // A theme colour, read at each paint.
    void setIconColor(ThemeColor color);

    static constexpr double kCircle = 34;
    static constexpr double kGlyph = 18;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    IconGlyph _icon;
    std::optional<QColor> _color;
    ThemeColor _themeColor = nullptr;
};

// The animated frame of a text input: fill, border and focus shadow cross-fade between the
// idle, focused and error looks with the `state` motion token.
class FieldFrame final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor border;
        Shadows shadows;
    };

    explicit FieldFrame(QWidget* parent = nullptr);
    ~FieldFrame() override;

    // The least height raised to the tap side when tap targets are padded.
    static double leastHeight(double height);
    static Look lookOf(FieldStates states, bool onSurface);

    void setStates(FieldStates states);
    FieldStates states() const { return _shown; }
    void setOnSurface(bool onSurface);
    void setPill(bool pill);
    void setLeastHeight(double height);
    // The height the input's lines need (a field of several lines grows with its text); the
    // frame is never lower than its least height.
    void setContentHeight(double height);
    // The input (owned by the frame); `button` optional, owned by the frame.
    void setChild(QWidget* child);
    void setButton(FieldButton* button);
    FieldButton* button() const { return _button; }
    // The look on screen now, mid-fade included.
    Look drawnLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    FieldStates _shown;
    bool _onSurface = false;
    bool _pill = false;
    double _leastHeight = 52;
    double _contentHeight = 0;
    Look _from;
    FadeAnimation _fade;
    QPointer<QWidget> _child;
    QPointer<FieldButton> _button;
};

} // namespace tovik
