#pragma once

#include "app/widgets/text_block.h"

#include <QWidget>

namespace tovik {

// A horizontal rule with a caption in its middle: two rules of equal length on either side of
// the caption, whatever its width.
class JoinDivider : public QWidget {
    Q_OBJECT

public:
    explicit JoinDivider(const QString& caption, QWidget* parent = nullptr);

    const QString& caption() const { return _caption.text(); }
    void setCaption(const QString& caption);
    // The two rules' rectangles at the current size (for tests and hit areas).
    std::pair<QRectF, QRectF> ruleRects() const;
    QRectF captionRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBlock _caption;
};

} // namespace tovik
