#pragma once

#include "app/widgets/dialogs.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <functional>

namespace tovik {

// The frame of a form that is a full page on narrow windows and a centred modal of a fixed size
// on wide ones: there the page lies on a dialog surface over a scrim covering what is beneath,
// and a tap on the scrim dismisses it. A form shown inside a detail pane stays a page. The
// choice follows the window across the wide threshold while the form is open.
class ModalFormFrame final : public QWidget {
    Q_OBJECT

public:
    ModalFormFrame(QWidget* page, QSizeF wideSize, std::function<void()> onDismiss,
                   QWidget* parent = nullptr);
    ~ModalFormFrame() override;

    QWidget* page() const { return _page; }
    QSizeF wideSize() const { return _wideSize; }
    bool isModal() const { return _modal; }
    // Where the page lies, in the frame's coordinates.
    QRect pageRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool wantsModal() const;
    void place();

    QPointer<QWidget> _page;
    QSizeF _wideSize;
    QPointer<QWidget> _slot;
    QPointer<ModalDialog> _dialog;
    bool _modal = false;
};

// A screen whose content is a `ModalFormFrame`: while the frame is modal it comes and goes like
// a dialog and Escape closes it; as a page it moves like any page.
template <typename Base = vexo::Screen> class ModalFormScreen : public Base {
public:
    ModalFormFrame* frame() const { return _frame; }

    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override {
        return modal() ? dialogFade(slot) : Base::buildTransition(slot);
    }
    std::chrono::milliseconds transitionDuration() const override {
        return modal() ? dialogFadeDuration() : Base::transitionDuration();
    }
    bool closesOnEscape() const override { return modal() || Base::closesOnEscape(); }

protected:
    // The presenter: `page` in a frame of `wideSize` whose scrim tap pops the screen.
    QWidget* framed(QWidget* page, QSizeF wideSize, QWidget* parent) {
        _frame = new ModalFormFrame(page, wideSize, this->popAction(), parent);
        return _frame;
    }

private:
    bool modal() const { return _frame && _frame->isModal(); }

    QPointer<ModalFormFrame> _frame;
};

} // namespace tovik
