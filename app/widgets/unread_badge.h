#pragma once

#include "app/widgets/text_block.h"

#include <QWidget>

namespace tovik {

enum class UnreadBadgeTone { normal, aggregate };

// The pill with an unread count. Callers hide it when the count is 0.
class UnreadBadge : public QWidget {
    Q_OBJECT

public:
    explicit UnreadBadge(int count, UnreadBadgeTone tone = UnreadBadgeTone::normal,
                         QWidget* parent = nullptr);

    // The decimal count up to 99, "99+" from 100 on.
    static QString label(int count);

    int count() const { return _count; }
    void setCount(int count);
    UnreadBadgeTone tone() const { return _tone; }
    void setTone(UnreadBadgeTone tone);
    // The least width and height.
    double leastSize() const;
    QColor background() const;
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF badgeSize() const;

    int _count;
    UnreadBadgeTone _tone;
    TextBlock _label;
};

} // namespace tovik
