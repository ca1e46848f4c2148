#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tovik {

// The peek's title bar: the title on one line and the close button at the end; the bar itself
// is the tap and drag target, and tells where the left button went down, moved and went up in
// global coordinates (the bar moves with the drag).
class PeekNavigationBar final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> close;
        std::function<void(QPointF global)> pressed;
        std::function<void(QPointF global)> moved;
        std::function<void(QPointF global)> released;
    };

    PeekNavigationBar(Actions actions, QString title, QWidget* parent = nullptr);

    const QString& title() const { return _title; }
    QWidget& closeButton() const { return *_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Actions _actions;
    QString _title;
    QPointer<QWidget> _close;
};

} // namespace tovik
