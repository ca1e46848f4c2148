#pragma once

#include "app/widgets/text_block.h"

#include <QWidget>

#include <functional>

namespace tovik {

// A centred line of the service (a system message, the removal notice); tappable when it names
// a pinned message.
class ChatSystemRow final : public QWidget {
    Q_OBJECT

public:
    explicit ChatSystemRow(QWidget* parent = nullptr);

    void showLine(const QString& text, std::function<void()> onTap);
    const QString& text() const { return _text.text(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TextBlock _text;
    std::function<void()> _onTap;
};

} // namespace tovik
