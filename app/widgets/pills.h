#pragma once

#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <vector>

namespace tovik {

// A removable choice on a stadium: its label (a name, shown as plain text) and the remove
// glyph. Its tap area reaches beyond the stadium above and below up to the tap side.
class SelectablePill final : public Pressable {
    Q_OBJECT

public:
    SelectablePill(QString label, bool selected, std::function<void()> onTap,
                   QWidget* parent = nullptr);

    // The stadium's height: a line of the pill style and 4 above and below.
    static double pillHeight();
    // How far the tap area reaches beyond the stadium above and below.
    static double reach();

    const QString& label() const { return _label.text(); }
    bool isPillSelected() const { return _selected; }

protected:
    QSizeF visualSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    QColor foreground() const;

    TextBlock _label;
    bool _selected;
};

// Pills laid out left to right in wrapped lines, 8 apart in a line; lines are spaced so that
// the stadiums of two lines are 8 apart while their enlarged tap areas meet or overlap. A
// pointer where tap areas overlap goes to the pill whose centre is vertically nearest.
class SelectablePillWrap final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kGap = 8;

    // The tap areas of pills with the given sizes (tap areas too) in a width.
    static std::vector<QRectF> layoutPills(const std::vector<QSizeF>& sizes, double width,
                                           double reach);
    // Among the boxes that contain `at`, the one whose vertical centre is nearest (the earlier
    // on a tie); -1 when none does.
    static int hitTest(const std::vector<QRectF>& boxes, QPointF at);

    explicit SelectablePillWrap(std::vector<SelectablePill*> pills, QWidget* parent = nullptr);

    const std::vector<QPointer<SelectablePill>>& pills() const { return _pills; }
    int pillAt(QPointF at) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<QSizeF> sizes() const;
    std::vector<QRectF> boxesFor(double width) const;
    void forward(QMouseEvent* event, SelectablePill* pill);

    std::vector<QPointer<SelectablePill>> _pills;
    QPointer<SelectablePill> _pressed;
};

} // namespace tovik
