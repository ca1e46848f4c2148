#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// Tells its owner whenever the size of a widget may have changed: once when created (before the
// widget's first layout), then after each layout pass in which the size differs from the
// previous pass. A widget that grows and shrinks back before the event loop settles produces no
// call. The owner reads the new size from the widget itself.
class Measured : public QObject {
public:
    Measured(QWidget& child, std::function<void()> onChange);

    // Calls `onChange`.
    void report();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleSizeChanged();

    QPointer<QWidget> _child;
    std::function<void()> _onChange;
    std::optional<QSize> _laidOut;
    bool _checkPending = false;
};

} // namespace vexo
