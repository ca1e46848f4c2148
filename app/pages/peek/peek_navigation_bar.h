#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tovik {

class ChatPeekView;

// The peek's title bar: the title on one line and the close button at the end; the bar itself
// is the tap and drag target.
class PeekNavigationBar final : public QWidget {
    Q_OBJECT

public:
    PeekNavigationBar(ChatPeekView& peek, QString title, QWidget* parent = nullptr);

    const QString& title() const { return _title; }
    QWidget& closeButton() const { return *_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChatPeekView& _peek;
    QString _title;
    QPointer<QWidget> _close;
};

} // namespace tovik
