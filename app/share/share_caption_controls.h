#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

namespace tovik {

// The round send button of the caption bar: the accent colour while a send is possible, muted
// otherwise.
class ShareSendCircle final : public QWidget {
public:
    explicit ShareSendCircle(std::function<void()> onTap, QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return _active; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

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
