#pragma once

#include "vexo/src/anim/drag_gesture.h"
#include "vexo/src/navi/sheet_state.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class SheetController;
class ScrollView;

// A rounded panel that rises from the bottom edge over a dimming barrier, rests collapsed or
// expanded, follows vertical drags (also drags that begin on the list inside it, which it
// shares with that list through the controller), settles when released and slides off the
// bottom edge when dismissed. A tap on the barrier dismisses it. The content sits below a grab
// handle and takes the rest of the panel.
class Sheet : public QWidget {
public:
    struct Settings {
        // Read at every paint, so that the sheet follows a change of look while it is open.
        std::function<QColor()> barrierColor;
        std::function<QColor()> backgroundColor;
        double radius = SheetState::kRadius;
        double collapsedFraction = SheetState::kCollapsedFraction;
        // After a dismissal by the user has finished animating.
        std::function<void()> onDismiss;
    };

    // The sheet keeps the controller for as long as it lives.
    Sheet(QWidget* content, std::shared_ptr<SheetController> controller, Settings settings,
          QWidget* parent = nullptr);
    ~Sheet() override;

    SheetState& state() { return _state; }
    QWidget* content() const { return _content; }

    // The grab handle's bar and the space above and below it.
    static constexpr QSizeF kThumbSize{36, 5};
    static constexpr double kThumbSpace = 10.0;
    static constexpr double kHeaderHeight = kThumbSpace * 2 + 5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A drag may start on any control of the content that takes the press (a button, a field):
    // the sheet watches the content's widgets and follows such a press too. Once the pointer
    // moves far enough for a drag, the control loses the press, so it neither clicks nor
    // selects.
    void watchSubtree(QWidget& widget);
    bool inList(const QObject* object) const;
    bool childPointer(QWidget& target, QMouseEvent& event);

    void place();
    void followList();
    void pointerDown(QPointF globalPosition);

    std::shared_ptr<SheetController> _controllerHold;
    SheetController& _controller;
    Settings _settings;
    SheetState _state;
    QPointer<QWidget> _content;
    DragGesture _gesture;
    std::function<void()> _unfollowList;
    bool _barrierPress = false;
    QPointer<QWidget> _childPress;
    bool _releasingChild = false;
    bool _entered = false;
};

} // namespace vexo
