/*
 * Shows an entry's content live at rest and as a still picture while a transition runs, shields it
 * from pointers on request, and keeps Tab inside a covering entry. setTransitionFrame drives the
 * swap: the first frame with an opacity masks and freezes the presenter and renders it into a
 * picture, later ones change only the opacity, and an empty one restores the presenter. The
 * presenter must be set before the first such frame, or the picture stays empty. Presenter,
 * picture and shield each fill the entry, with the shield on top.
 */
#include "vexo/src/navi/screen_entry_view.h"

#include "vexo/src/navi/screen_slot.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace vexo {
namespace {

// A widget with a focus proxy is left out, since setFocus() on it would land on the proxy instead.
bool takesTabFocus(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
           !widget->focusProxy();
}

} // namespace

// The picture of the content, drawn at the transition's opacity; pointer events pass through it
// to the content.
class ScreenEntryView::Picture final : public QWidget {
public:
    explicit Picture(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setPixmap(QPixmap pixmap) {
        _pixmap = std::move(pixmap);
        update();
    }
    void setOpacity(double opacity) {
        opacity = std::clamp(opacity, 0.0, 1.0);
        // Equal frames cost no repaint: 1.2 clamps to 1.0 and changes nothing while the picture is
        // already opaque.
        if (opacity != _opacity) {
            _opacity = opacity;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (_opacity <= 0.0) {
            return;
        }
        QPainter painter(this);
        painter.setOpacity(_opacity);
        painter.drawPixmap(0, 0, _pixmap);
    }

private:
    QPixmap _pixmap;
    double _opacity = 1.0;
};

// Transparent, but the topmost widget of the entry for every pointer event.
class ScreenEntryView::PointerShield final : public QWidget {
public:
    explicit PointerShield(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

ScreenEntryView::ScreenEntryView(std::shared_ptr<ScreenSlot> slot, QWidget* parent)
    : QWidget(parent), _slot(std::move(slot)) {
    setFocusPolicy(Qt::NoFocus);
}

ScreenEntryView::~ScreenEntryView() {
    // Left to ~QWidget, the presenter would go after the members, the reference in _slot among
    // them.
    delete _presenter.data();
}

void ScreenEntryView::setPresenter(QWidget* presenter) {
    _presenter = presenter;
    _presenter->setGeometry(rect());
}

void ScreenEntryView::setTransitionFrame(std::optional<double> opacity) {
    if (!opacity) {
        if (_picture) {
            // Deleted at once, which clears the QPointer, so the next frame with an opacity makes
            // a new picture.
            delete _picture.data();
            showLiveContent(true);
        }
        return;
    }
    if (!_picture) {
        // Once per picture: a second call would save the outside mask as the content's own, and
        // the content would stay masked at rest.
        showLiveContent(false);
        _picture = new Picture(this);
        _picture->setGeometry(rect());
        if (_shield) {
            _picture->stackUnder(_shield);
        }
        _picture->show();
        retakePicture();
    }
    _picture->setOpacity(*opacity);
}

void ScreenEntryView::retakePicture() {
    // Rendering can deliver events that lead back here, so a nested call ends at once.
    if (!_picture || !_presenter || _takingPicture) {
        return;
    }
    _takingPicture = true;
    QPixmap pixmap;
    // Rendering first delivers geometry that is still pending (an entry shown this turn), which
    // may resize the content: then once more at the new size.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QSize size = _presenter->size();
        // In device pixels: content of 400 x 300 at ratio 2 gets an 800 x 600 pixmap, still drawn
        // 400 x 300.
        pixmap = QPixmap(size * devicePixelRatio());
        pixmap.setDevicePixelRatio(devicePixelRatio());
        pixmap.fill(Qt::transparent);
        // Without the window background a grab would add: the content's own pixels only.
        _presenter->setUpdatesEnabled(true);
        // showLiveContent(false) has masked out the whole content; without IgnoreMask nothing of
        // it would reach the picture.
        _presenter->render(&pixmap, QPoint(), QRegion(),
                           QWidget::DrawChildren | QWidget::IgnoreMask);
        _presenter->setUpdatesEnabled(false);
        if (_presenter->size() == size) {
            break;
        }
    }
    _takingPicture = false;
    _picture->setPixmap(std::move(pixmap));
}

void ScreenEntryView::showLiveContent(bool live) {
    if (!_presenter) {
        return;
    }
    if (live) {
        if (_presenterMask.isEmpty()) {
            _presenter->clearMask();
        } else {
            _presenter->setMask(_presenterMask);
        }
    } else {
        _presenterMask = _presenter->mask();
        _presenter->setMask(QRegion(-1, -1, 1, 1));
    }
    _presenter->setUpdatesEnabled(live);
}

void ScreenEntryView::setAbsorbingPointers(bool absorbing) {
    if (absorbing == isAbsorbingPointers()) {
        return;
    }
    if (!_shield) {
        _shield = new PointerShield(this);
    }
    _shield->setGeometry(rect());
    _shield->raise();
    _shield->setVisible(absorbing);
}

bool ScreenEntryView::isAbsorbingPointers() const {
    // isVisibleTo rather than isVisible: the answer stays what was set even while the entry itself
    // is hidden.
    return _shield && _shield->isVisibleTo(this);
}

void ScreenEntryView::resizeEvent(QResizeEvent* event) {
    if (_presenter) {
        _presenter->setGeometry(rect());
    }
    if (_shield) {
        _shield->setGeometry(rect());
    }
    if (_picture) {
        _picture->setGeometry(rect());
        // The content has its new geometry by now, so the picture is taken at the right size.
        if (event->size() != event->oldSize()) {
            retakePicture();
        }
    }
}

bool ScreenEntryView::focusNextPrevChild(bool next) {
    if (_slot->anchor() || !isVisible()) {
        return QWidget::focusNextPrevChild(next); // a hidden entry lets the focus go
    }
    QWidget* focused = QApplication::focusWidget();
    QWidget* start = focused && isAncestorOf(focused) ? focused : this;
    QWidget* candidate = start;
    // The chain runs through the whole window, so widgets outside the entry are passed over;
    // coming back to the start, or the step limit, ends the search.
    for (int steps = 0; steps < 100000; ++steps) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start) {
            break;
        }
        if (isAncestorOf(candidate) && takesTabFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true; // nothing else to focus inside: stay
}

} // namespace vexo
