#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

namespace vexo {

// The label's menu: one Delete action at the long-press position over a layer that closes on a
// tap anywhere.
class EntityMenu final : public QWidget {
public:
    EntityMenu(QPointF at, std::function<void()> onDelete, QWidget* parent);
    // Hides now and goes once control returns to the event loop.
    void dismiss();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* _box;
};

} // namespace vexo
