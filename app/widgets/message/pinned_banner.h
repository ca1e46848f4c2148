#pragma once

#include "app/l10n/phrase.h"
#include "app/widgets/message/message_gestures.h"
#include "app/widgets/message/quoted_content_row.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// The strip above a group chat's messages that shows the newest pinned message: the pin glyph,
// the quoted row with the quote above a small pressable label ("View all"), and a divider below.
// A click calls `onTap`, a click on the label `onLabelTap`; with `onMenu` set a secondary click
// (at the click) and a long press (at the banner's centre) ask for the pin menu.
class PinnedBanner final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onTap;
        std::function<void()> onLabelTap;
        std::function<void(QPoint globalPosition)> onMenu;
    };

    PinnedBanner(QuotedContent content, Phrase label, Actions actions, QWidget* parent = nullptr);
    ~PinnedBanner() override;

    // The banner's content row is at least the wide layout's chip bar high.
    void setWideLayout(bool wide);
    void setEnvelopeTitle(std::optional<QString> title);
    QString shownText() const { return _row.text(); }
    // The label's pressable rectangle.
    QRectF labelRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double contentHeight() const;
    QRectF textColumn() const;

    QuotedContentRow _row;
    Phrase _label;
    Actions _actions;
    bool _wide = false;
    bool _labelPressed = false;
    BoundedLongPress _longPress;
};

} // namespace tovik
