#pragma once

#include "app/models/message_view/search_snippet.h"

#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// One result of the in-chat message search: the sender's avatar, name and tag, the message's
// time, and one line of its text with every hit of the query on a highlight fill (cut before
// the first hit when that would lie out of sight). A click or Enter calls `onTap`. The row
// takes no pointer for itself: a list around it may drag from it, and a press that becomes a
// drag is no click.
class MessageSearchRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinHeight = 64;
    static constexpr double kInsetX = 16;
    static constexpr double kInsetY = 12;
    static constexpr double kLeadingGap = 12;
    static constexpr double kAvatarSide = 36;

    // Takes `avatar` and `tag` (optional) as children.
    MessageSearchRow(QWidget* avatar, QString senderName, QWidget* tag, QString timeLabel,
                     QString snippet, std::vector<TextRange> matches, std::function<void()> onTap,
                     QWidget* parent = nullptr);
    ~MessageSearchRow() override;

    // The loading placeholder in the same layout.
    static QWidget* skeleton(QWidget* parent = nullptr);

    // The line as shown at the current width, with the ranges of its hits.
    SearchSnippet::Fitted shownSnippet() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Body;
    QRectF columnRect() const;
    double headerHeight() const;
    double bodyHeight() const;
    const Body& bodyFor(double width) const;

    QWidget* _avatar;
    QWidget* _tag;
    QString _senderName;
    QString _timeLabel;
    QString _snippet;
    std::vector<TextRange> _matches;
    std::function<void()> _onTap;
    // Where the press that may still become a click went down.
    std::optional<QPointF> _pressedAt;
    bool _hovered = false;
    bool _keyboardFocus = false;
    mutable std::unique_ptr<Body> _body;
};

} // namespace tovik
