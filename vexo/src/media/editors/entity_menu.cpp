/*
 * Opens a one-action popup over its parent: the widget itself fills the parent and catches
 * presses, while a rounded box at the given point holds the delete action. Both ways out go
 * through dismiss(): a press outside the box only closes the menu, and a tap on the action closes
 * it and then runs the callback.
 */
#include "vexo/src/media/editors/entity_menu.h"

#include "vexo/src/media/media_host.h"
#include "vexo/src/media/touch.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr double kMenuRadius = 12.0;

// Paints the menu's box: the host's surface with rounded corners.
class MenuBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MediaHost::current().surface());
        painter.drawRoundedRect(rect(), kMenuRadius, kMenuRadius);
    }
};

} // namespace

EntityMenu::EntityMenu(QPointF at, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
    const MediaHost& host = MediaHost::current();
    _box = new MenuBox(this);
    auto* label = new QLabel(host.deleteLabel());
    label->setFont(host.body());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, host.destructive());
    label->setPalette(palette);
    // The label lets pointers through so that they reach the Touch around it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* touch = new Touch(label, _box);
    touch->setPadding(QMargins(16, 12, 16, 12));
    touch->setPressedOpacity(0.8);
    touch->setOnTap([this, onDelete = std::move(onDelete)] {
        // dismiss() only queues the deletion, so this closure and its onDelete still exist for the
        // call below.
        dismiss();
        if (onDelete) {
            onDelete();
        }
    });
    auto* column = new QVBoxLayout(_box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(touch);
    // No layout manages the box itself, so it is sized by hand, once its column has its content.
    _box->adjustSize();
    _box->move(at.toPoint());
    if (parent != nullptr) {
        setGeometry(parent->rect());
    }
}

void EntityMenu::dismiss() {
    hide();
    deleteLater();
}

void EntityMenu::mousePressEvent(QMouseEvent* event) {
    if (!_box->geometry().contains(event->position().toPoint())) {
        dismiss();
    }
}

} // namespace vexo
