#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

namespace vexo {
class ScrollView;
}

namespace tovik {

class Device;
class Keyboard;

// Keeps content above the keyboard or the emoji panel: calls `apply` with the keyboard model's
// layout inset (never below the bottom view padding) at once and whenever the keyboard, the
// view padding or the view insets change.
class KeyboardInsets final : public QWidget {
public:
    using Apply = std::function<void(double bottomInset)>;

    KeyboardInsets(Keyboard& keyboard, Device& device, Apply apply, QWidget* parent = nullptr);
    ~KeyboardInsets() override;

    double bottomInset() const { return _inset; }

private:
    void refresh();

    Keyboard& _keyboard;
    Apply _apply;
    double _inset = -1;
};

// A form that can always be scrolled clear of the keyboard: `child` in a scroll view, padded by
// `padding` with the current bottom inset added to the bottom.
class KeyboardScrollView final : public QWidget {
public:
    KeyboardScrollView(Keyboard& keyboard, Device& device, QWidget* child, QMargins padding,
                       QWidget* parent = nullptr);

    vexo::ScrollView& scrollView() const { return *_scroll; }
    // The padding around the child now, the inset included.
    QMargins contentPadding() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QMargins _padding;
    vexo::ScrollView* _scroll;
    QWidget* _box;
};

} // namespace tovik
