/*
 * Shows at most one toast at a time as a child of the overlay. The host removes the old toast,
 * looks up an anchor for the topmost screen and creates an entry, which then places, fades and
 * times itself. Layout events of the overlay and the anchor, and inset notifications, lead back to
 * the same placement step. An entry ends either by fading out or by being replaced at once; both
 * ways detach it before its deferred deletion, and the host's guarded pointer clears itself when
 * the entry is deleted.
 */
#include "app/core/design/design_motion.h"
#include "app/widgets/toast.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_shell.h"
#include "vexo/src/navi/x_router.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovik {
namespace {

// How much narrower than its anchor a toast stays.
constexpr double kAnchorInset = 32;

} // namespace

// One shown toast: placed over the overlay, faded in and out, timed.
class TovikToastHost::Entry final : public QWidget {
public:
    Entry(QWidget& overlay, const QString& text, std::optional<ToastAction> action, bool persistent,
          std::optional<ToastAnchor::Placement> anchor, TovikToastHost::Environment environment)
        : QWidget(&overlay)
        , _anchor(std::move(anchor))
        , _environment(std::move(environment))
        , _toast(new TovikToast(text, std::move(action), this))
        , _effect(new QGraphicsOpacityEffect(this))
        , _fade([this] { faded(); }) {
        setObjectName(QStringLiteral("ToastEntry"));
        _toast->setOnActionTapped([this] { leave(); });
        // Fully transparent before the first show, so the toast does not flash before the fade
        // begins.
        _effect->setOpacity(0);
        setGraphicsEffect(_effect);
        overlay.installEventFilter(this);
        if (_anchor && _anchor->target) {
            _anchor->target->installEventFilter(this);
        }
        _stopInsets = vexo::Emitter::subscribe(_environment.insetSources, [this] { place(); });
        place();
        show();
        raise();
        // The alert is raised for the inner toast because its accessible name holds the text.
        QAccessibleEvent announce(_toast, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);

        _fade.start(motion().state.duration());
        // A lasting toast gets no hide timer, so time alone does not end it.
        if (!persistent) {
            _hideTimer = vexo::timers().oneShot(kShowFor, [this] { leave(); });
        }
    }

    ~Entry() override { detach(); }

    // Taken off the screen for good: it no longer follows the overlay, the anchor or the
    // insets, whose owners may go before it is deleted.
    void detach() {
        // Fading out, replacement and the destructor can all lead here, so a second call does
        // nothing.
        if (_detached) {
            return;
        }
        _detached = true;
        _hideTimer.reset();
        if (_stopInsets) {
            _stopInsets();
        }
        if (parentWidget()) {
            parentWidget()->removeEventFilter(this);
        }
        if (_anchor && _anchor->target) {
            _anchor->target->removeEventFilter(this);
        }
        hide();
    }

    TovikToast* toast() const { return _toast; }
    bool leaving() const { return _leaving; }

    void leave() {
        // The timer and the action may both ask; without this guard the second would start the
        // fade again.
        if (_leaving) {
            return;
        }
        _hideTimer.reset();
        _leaving = true;
        // Clicks during the fade go to what lies beneath, so the action cannot be tapped twice.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _fade.start(motion().state.duration());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == parentWidget() || (_anchor && watched == _anchor->target)) {
                place();
            }
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void faded() {
        const double t = motion().state.curve(_fade.value());
        // The same rising value serves both directions: at t = 0.25 the opacity is 0.25 coming in
        // and 0.75 going out.
        _effect->setOpacity(_leaving ? 1 - t : t);
        if (_leaving && !_fade.isRunning()) {
            detach();
            deleteLater();
        }
    }

    void place() {
        QWidget* overlay = parentWidget();
        if (!overlay || _detached) {
            return;
        }
        if (_anchor) {
            QWidget* target = _anchor->target;
            if (!target || !target->isVisible()) {
                setVisible(false); // the anchor is off screen: so is the toast
                return;
            }
            // The two widgets need not share a parent, so the target's corner reaches overlay
            // coordinates through global ones.
            const QPoint topLeft = overlay->mapFromGlobal(target->mapToGlobal(QPoint(0, 0)));
            const double maxWidth = std::max(0.0, target->width() - kAnchorInset);
            const double width = _toast->widthWithin(maxWidth);
            const int w = static_cast<int>(std::ceil(width));
            const int h = _toast->heightForWidth(w);
            const double centreX = topLeft.x() + target->width() / 2.0;
            const double bottom = topLeft.y() - _anchor->gap;
            // An anchor 400 wide at (0, 700) with a gap of 8 allows 368 pixels; a 200 by 40 toast
            // goes to x = 200 - 100 = 100 and y = 692 - 40 = 652.
            setGeometry(static_cast<int>(std::round(centreX - w / 2.0)),
                        static_cast<int>(std::round(bottom)) - h, w, h);
        } else {
            const double maxWidth = std::max(0.0, overlay->width() - 2 * kEdgeMargin);
            const int w = static_cast<int>(std::ceil(_toast->widthWithin(maxWidth)));
            const int h = _toast->heightForWidth(w);
            const double inset = _environment.bottomInset ? _environment.bottomInset() : 0.0;
            // In an overlay 800 high with an inset of 34, the bottom edge is 800 - 34 - 16 = 750,
            // so a 40 pixel toast starts at y = 710.
            const double bottom = overlay->height() - inset - kEdgeMargin;
            setGeometry((overlay->width() - w) / 2, static_cast<int>(std::round(bottom)) - h, w, h);
        }
        _toast->setGeometry(rect());
        // Brings back a toast that was hidden with its anchor, but not one that has finished
        // fading out.
        if (!_leaving || _fade.isRunning()) {
            setVisible(true);
        }
    }

    std::optional<ToastAnchor::Placement> _anchor;
    TovikToastHost::Environment _environment;
    TovikToast* _toast;
    QGraphicsOpacityEffect* _effect;
    FadeAnimation _fade;
    vexo::TimerPtr _hideTimer;
    vexo::Unsubscribe _stopInsets;
    bool _leaving = false;
    bool _detached = false;
};

// ---------------------------------------------------------------------------------------------
// TovikToastHost

TovikToastHost::TovikToastHost(Environment environment) : _environment(std::move(environment)) {}

TovikToastHost::~TovikToastHost() {
    _holdTimer.reset();
    removeCurrent();
}

TovikToast* TovikToastHost::current() const {
    return _current ? _current->toast() : nullptr;
}

void TovikToastHost::show(const QString& text, std::optional<ToastAction> action) {
    _holdTimer.reset();
    showToast(text, std::move(action), false);
}

void TovikToastHost::hold(const QString& text) {
    // Assigning drops a timer still pending, so the latest of several calls wins. The toast
    // already on screen stays until the delay has passed.
    _holdTimer = vexo::timers().oneShot(kHoldDelay, [this, text] {
        _holdTimer.reset();
        showToast(text, std::nullopt, true);
    });
}

void TovikToastHost::removeCurrent() {
    if (_current) {
        // At once and without a fade. Deleted later: the call may come from the old toast's own
        // action.
        _current->detach();
        _current->deleteLater();
        // Cleared by hand, as the deferred deletion would leave current() returning the removed
        // toast until then.
        _current = nullptr;
    }
}

void TovikToastHost::showToast(const QString& text, std::optional<ToastAction> action,
                               bool persistent) {
    removeCurrent();
    QWidget* overlay = _environment.overlay ? _environment.overlay() : nullptr;
    if (!overlay) {
        return; // no root yet: there is nowhere to show it
    }
    std::optional<ToastAnchor::Placement> anchor;
    if (vexo::XRouter* router = _environment.router ? _environment.router() : nullptr) {
        const auto pages = router->pages();
        // Searched from the top down, passing over pages that are popped but still in the list.
        auto top = std::find_if(pages.rbegin(), pages.rend(),
                                [](const vexo::ScreenPtr& page) { return !page->popped(); });
        if (top != pages.rend()) {
            anchor = ToastAnchor::find(**top);
            // A page shown beside the home (its wide layout) borrows the home's anchor.
            if (!anchor) {
                const auto& home = router->home();
                if (auto* shell = vexo::asShell(home); shell && shell->isBeside()) {
                    const auto shown = shell->pages();
                    // Only a page that the shell itself lists may borrow; other pages keep the
                    // default place at the bottom.
                    if (std::find(shown.begin(), shown.end(), *top) != shown.end()) {
                        anchor = ToastAnchor::find(*home);
                    }
                }
            }
        }
    }
    _current =
        new Entry(*overlay, text, std::move(action), persistent, std::move(anchor), _environment);
}

} // namespace tovik
