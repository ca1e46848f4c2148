#pragma once

#include "app/widgets/pressable.h"
#include "vexo/src/anim/animation_controller.h"

#include <QFont>
#include <QString>

#include <optional>

namespace tovik {

class AppLocalizations;

// The figure a back control shows for a count of chats waiting elsewhere: none for 0 and
// below, else the unread badge's label.
std::optional<QString> backChevronLabel(int count);

// One figure of the back control as painted: its left edge, its vertical offset from the
// resting place, its scale about its own centre and its opacity.
struct BackChevronFigure {
    QString text;
    double left = 0;
    double dy = 0;
    double scale = 1;
    double opacity = 1;
};

// Where everything of the back control lies at one point of a count change.
struct BackChevronFrame {
    double presence = 0;     // 0: a floating disc without a figure; 1: a flat muted button
    double chevronShift = 0; // how far the chevron moved left to make room
    double chevronLeft = 0;  // left edge of the chevron glyph's box
    std::optional<BackChevronFigure> previous;
    std::optional<BackChevronFigure> current;
};

// The state of a count change, and the measures the geometry needs.
struct BackChevronChange {
    std::optional<QString> previous;
    std::optional<QString> current;
    double t = 1;             // raw progress of the change, 0 to 1
    bool rising = false;      // the count went up
    double previousWidth = 0; // laid-out widths of the labels
    double currentWidth = 0;
    double fontSize = 0; // of the label style
    double side = 48;    // the painting's width
    double glyphSize = 22;
};

// The widget-free geometry of the back control: the old figure leaves upwards (count rose) or
// downwards (fell) while fading out, the new one arrives from the other side, with a small
// swell on the way up, and the chevron moves left by as much as the figure needs.
BackChevronFrame backChevronFrame(const BackChevronChange& change);

// The back control of navigation bars: a 42 circle with a chevron that can carry the number of
// chats with unread messages elsewhere. Without a figure it is a floating white disc with a
// soft shadow; with one, a flat muted button. Changes of the figure animate over 360 ms.
class BackChevronControl final : public Pressable {
    Q_OBJECT

public:
    BackChevronControl(std::function<void()> onBack, int count, QWidget* parent = nullptr);

    static constexpr std::chrono::milliseconds kChangeDuration{360};

    int count() const { return _count; }
    // The parent's rebuild with a new count: animates when the figure changes.
    void setCount(int count);
    void setOnBack(std::function<void()> onBack);

    // The geometry painted now.
    BackChevronFrame frame() const;
    double changeProgress() const { return _change.value(); }
    bool isChanging() const { return _change.isAnimating(); }

protected:
    QSizeF visualSizeHint() const override;
    void paintBehind(QPainter& painter, const QRectF& visual) override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    QFont labelFont() const;
    void applyPresence();

    int _count;
    vexo::AnimationController _change;
    std::optional<QString> _previousLabel;
    bool _rising = false;
};

} // namespace tovik
