#pragma once

#include "vexo/src/anim/animation_controller.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

// A number whose changed digits roll: the old digit leaves upwards and fades while the new one
// comes up from below (upwards for increases and decreases alike), over 300 ms on an ease-out
// cubic. Digits are known by their place from the right, so the units keep rolling when the
// number gains or loses a digit on the left; a new digit shows at once. The row stays right-
// aligned and its width follows the number over the same 300 ms.
class CountOdometer final : public QWidget {
public:
    static constexpr std::chrono::milliseconds kDuration{300};

    struct DigitState {
        QChar digit;
        std::optional<QChar> previous;
        // 0 when a roll starts, 1 when it has ended (eased).
        double progress = 1.0;
    };

    explicit CountOdometer(int value = 0, QWidget* parent = nullptr);
    ~CountOdometer() override;

    void setValue(int value);
    int value() const { return _value; }
    void setStyle(const QFont& font, const QColor& color);

    // Leftmost first.
    std::vector<DigitState> digits() const;
    bool isAnimating() const;
    double currentWidth() const { return _width.value(); }
    double contentWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Digit {
        QChar digit;
        std::optional<QChar> previous;
        std::unique_ptr<AnimationController> roll;
    };

    double advance(QChar digit) const;
    double fontHeight() const;

    int _value = 0;
    QColor _color = Qt::white;
    std::map<int, Digit> _digits; // by place from the right
    AnimationController _width;
};

} // namespace vexo
