#pragma once

#include "app/widgets/pressable.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

namespace tovik {

// The round send button of the caption bar: the accent colour while a send is possible, muted
// otherwise. It is a button named "Send" that takes presses (a click, Enter or Space) only while
// a send is possible; otherwise a screen reader still finds the button, dimmed, as it finds the
// bar's Send.
class ShareSendCircle final : public Pressable {
    Q_OBJECT

public:
    static constexpr double kSide = 40;

    explicit ShareSendCircle(std::function<void()> onTap, QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return _active; }
    PressableSemantics semantics() const override;

protected:
    QSizeF visualSizeHint() const override { return {kSide, kSide}; }
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    std::function<void()> _onTap;
    bool _active = false;
};

// The caption: one to four lines, growing with its text.
class ShareCaptionField final : public QPlainTextEdit {
public:
    explicit ShareCaptionField(QWidget* parent = nullptr);

    void fit();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tovik
