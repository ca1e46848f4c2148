/*
 * Watches a widget's resize events and folds a burst of them into one queued size comparison,
 * which calls back only if the size differs from the last one compared.
 */
#include "vexo/src/anim/measured.h"

#include <QEvent>
#include <QMetaObject>

namespace vexo {

Measured::Measured(QWidget& child, std::function<void()> onChange)
    : QObject(&child), _child(&child), _onChange(std::move(onChange)) {
    child.installEventFilter(this);
    report();
}

void Measured::report() {
    if (_onChange) {
        _onChange();
    }
}

bool Measured::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _child && event->type() == QEvent::Resize && !_checkPending) {
        // Compare once the current layout pass is over.
        _checkPending = true;
        // With this object as context, Qt drops the queued call if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { handleSizeChanged(); }, Qt::QueuedConnection);
    }
    // Never consumes the event, so the widget still handles its own resize.
    return false;
}

void Measured::handleSizeChanged() {
    _checkPending = false;
    if (!_child) {
        return;
    }
    const QSize size = _child->size();
    if (!_laidOut) {
        _laidOut = size; // the first layout is no change
        return;
    }
    if (size != *_laidOut) {
        _laidOut = size;
        report();
    }
}

} // namespace vexo
