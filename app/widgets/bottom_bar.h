#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;

namespace tovik {

// The frame of the bar at the bottom of a page: the child above a bottom padding. Flat (wide
// windows by default) it is the surface colour with a hairline along its top; otherwise a
// raised panel with its top corners rounded and a shadow cast upwards.
class BottomBar : public QWidget {
    Q_OBJECT

public:
    // The bar owns `child`. Without a bottom inset the view's bottom padding is used (none on
    // the desktop); without a flat flag the window decides.
    explicit BottomBar(QWidget* child, std::optional<double> bottomInset = std::nullopt,
                       std::optional<bool> flat = std::nullopt, QWidget* parent = nullptr);
    ~BottomBar() override;

    QWidget* child() const { return _child; }
    void setBottomInset(std::optional<double> inset);
    double bottomInset() const;
    void setFlat(std::optional<bool> flat);
    bool isFlat() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    class ShadowLayer;

    void place();
    void placeShadow();

    QPointer<QWidget> _child;
    std::optional<double> _bottomInset;
    std::optional<bool> _flat;
    QPointer<ShadowLayer> _shadow;
};

// The bar that holds a page's main actions: the actions in a row, padded 20 at the sides and
// 12 above and below, in a `BottomBar` that keeps clear of the keyboard by its inset.
class BottomActionBar final : public BottomBar {
    Q_OBJECT

public:
    // The bar owns the actions; each takes an equal share of the row, except fixed-size
    // widgets such as `gap`s.
    explicit BottomActionBar(const std::vector<QWidget*>& actions, QWidget* parent = nullptr);

    // Fixed room between two actions.
    static QWidget* gap(double width);

    // The current keyboard inset: the larger of the keyboard or emoji-panel height and the
    // bottom view padding. The bar rides on top of it.
    void setKeyboardInset(double inset) { setBottomInset(inset); }
};

} // namespace tovik
