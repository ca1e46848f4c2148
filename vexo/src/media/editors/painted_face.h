#pragma once

#include <QWidget>

#include <functional>

namespace vexo {

// A fixed-size face painted by a function (a button's look inside its press feedback); pointers
// pass through it to the button.
class PaintedFace final : public QWidget {
public:
    PaintedFace(QSize size, std::function<void(QPainter&, QRectF)> paint,
                QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&, QRectF)> _paint;
};

} // namespace vexo
