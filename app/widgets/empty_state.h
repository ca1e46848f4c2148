#pragma once

#include "app/core/design/design_icons.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_block.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

struct EmptyStateAction {
    QString label;
    std::function<void()> onTap;
};

// Fills an empty list, an empty search result or a failed load with a centred message: a plain
// line of text, or, with a glyph, a tinted disc with the glyph, a title, an optional message of
// at most two lines and an optional button.
class EmptyState : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        std::optional<IconGlyph> glyph;
        QString title;
        std::optional<QString> message;
        std::optional<EmptyStateAction> action;
        // On a surface card rather than on the page background.
        bool onSurface = false;
    };

    explicit EmptyState(Settings settings, QWidget* parent = nullptr);
    ~EmptyState() override;

    static constexpr double kDiscSide = 96;
    static constexpr double kGlyphSize = 44;
    static constexpr double kTextWidth = 260;

    void setSettings(Settings settings);
    const Settings& settings() const { return _settings; }
    QColor secondaryColor() const;
    // The button of the illustrated form with an action; null otherwise.
    SecondaryButton* button() const { return _button; }
    // Where the parts lie at the current size (empty when a part is not shown).
    QRectF discRect() const;
    QRectF titleRect() const;
    QRectF messageRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        QRectF disc;
        QRectF title;
        QRectF message;
        QRectF button;
        QSizeF content;
    };
    bool illustrated() const { return _settings.glyph.has_value(); }
    Placement place(const QSizeF& box) const;

    Settings _settings;
    TextBlock _title;
    TextBlock _message;
    QPointer<SecondaryButton> _button;
};

} // namespace tovik
