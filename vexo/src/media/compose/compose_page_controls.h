#pragma once

#include <QWidget>

#include <functional>

namespace vexo {

// The close button: a 44 px circle of the on-media colour at 15 % with a cross.
class ComposeCloseButton final : public QWidget {
public:
    static constexpr int kSide = 44;

    ComposeCloseButton(std::function<void()> onTap, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// One dot per item, the current one at full strength.
class ComposeDots final : public QWidget {
public:
    ComposeDots(int count, int current, std::function<void(int)> onDot, QWidget* parent);

    // Where dot `index` is drawn.
    QRectF dotRect(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    // A click on the row goes to the item of the nearest dot.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static constexpr int kDotSide = 6;
    static constexpr double kDotStep = kDotSide + 6;
    double firstDotX() const;

    int _count;
    int _current;
    std::function<void(int)> _onDot;
};

} // namespace vexo
