#pragma once

#include "app/widgets/desktop_scrollbar.h"
#include "vexo/src/anim/scroll_view.h"

#include <QMargins>
#include <QPointer>

namespace tovik {

// The scrolling body of a page: the app's scroll behaviour (every pointer drags the content, a
// wheel step glides, a touchpad scroll flings) with the thin desktop scrollbar, never the
// toolkit's own. It shows one column centred and at most `maxWidth` wide, inside `margins`;
// with `belowHeader` the content starts below the page header, so that it scrolls under it.
// The content follows the column's size as rows come and go, and fills at least the view.
// Keys the focused control leaves alone (arrows, page keys, Home, End) scroll it.
class PageScrollBody final : public vexo::ScrollView {
    Q_OBJECT

public:
    struct Settings {
        int maxWidth = 640;
        QMargins margins;
        bool belowHeader = true;
        // The column takes the height the view leaves, rather than its own.
        bool columnFills = false;
    };

    explicit PageScrollBody(QWidget* column, Settings settings, QWidget* parent = nullptr);
    PageScrollBody(QWidget* column, QWidget* parent = nullptr)
        : PageScrollBody(column, Settings{}, parent) {}
    ~PageScrollBody() override;

    QWidget* column() const { return _column; }
    DesktopScrollbar& scrollbar() const { return *_scrollbar; }

    double offset() const;
    double maxOffset() const;
    // Jumps to `offset`, clamped to what the content allows once it is laid out.
    void setOffset(double offset);
    // Scrolls the least that shows `widget` (inside the content) whole, keeping `coveredTop`
    // and `coveredBottom` of the view clear (a header or a footer lying over it) plus `margin`.
    void reveal(const QWidget& widget, double coveredTop, double coveredBottom, double margin);

    // How far the page keys move.
    static constexpr double kLineStep = 40.0;

protected:
    void layoutContent() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollBy(double delta);

    QPointer<QWidget> _column;
    QPointer<DesktopScrollbar> _scrollbar;
};

} // namespace tovik
