#pragma once

#include "app/widgets/fade_animation.h"

#include <QWidget>

namespace tovik {

// A 24 circle: filled in the brand colour with a check glyph when ticked, an outline otherwise.
// The change fades over the `state` token unless it is instant.
class CheckCircle final : public QWidget {
    Q_OBJECT

public:
    explicit CheckCircle(bool ticked, bool instant = false, QWidget* parent = nullptr);
    static constexpr double kSide = 24;

    void setTicked(bool ticked);
    bool ticked() const { return _ticked; }
    void setInstant(bool instant) { _instant = instant; }
    // How far the tick is drawn: 1 ticked, 0 not, between while it fades.
    double shownTick() const;

    QSize sizeHint() const override { return {int(kSide), int(kSide)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _ticked;
    bool _instant;
    FadeAnimation _fade;
};

} // namespace tovik
