#include "app/widgets/toast.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/widgets/pressable.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_shell.h"
#include "vexo/src/navi/x_router.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace tovik {
namespace {

constexpr double kToastRadius = 16;
constexpr double kToastPaddingX = 16;
constexpr double kToastPaddingY = 10;
constexpr double kActionGap = 12;
constexpr double kActionPadding = 8;
constexpr double kAnchorInset = 32;

// ---- anchor registry ----

struct AnchorEntry {
    vexo::Weak<const vexo::Screen> screen;
    QPointer<QWidget> target;
    double gap = 0;
};

std::map<const vexo::Screen*, AnchorEntry>& anchorRegistry() {
    static std::map<const vexo::Screen*, AnchorEntry> registry;
    return registry;
}

void pruneAnchors() {
    auto& registry = anchorRegistry();
    for (auto it = registry.begin(); it != registry.end();) {
        it = !it->second.screen ? registry.erase(it) : std::next(it);
    }
}

// The action of a toast: its label on the inverse fill, a stadium.
class ToastActionButton final : public Pressable {
public:
    ToastActionButton(const QString& label, QWidget* parent) : Pressable(parent) {
        _label.setStyle(designText().toast);
        _label.setWrap(false);
        _label.setText(label);
        setFill(fills::inverse);
        setShape(StadiumBorder{});
        setTooltip(label);
    }

    double naturalWidth() const { return _label.maxIntrinsicWidth() + 2 * kActionPadding; }

protected:
    QSizeF visualSizeHint() const override { return {naturalWidth(), _label.lineHeight()}; }
    double visualHeightForWidth(double) const override { return _label.lineHeight(); }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        _label.paint(painter, visual.adjusted(kActionPadding, 0, -kActionPadding, 0),
                     designColors().palette().inverseBrand);
    }

private:
    TextBlock _label;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// ToastAnchor

void ToastAnchor::attach(const vexo::Screen& screen, QWidget& target, double gap) {
    pruneAnchors();
    auto& entry = anchorRegistry()[&screen];
    entry.screen = vexo::weak(&screen);
    entry.target = &target;
    entry.gap = gap;
}

std::optional<ToastAnchor::Placement> ToastAnchor::find(const vexo::Screen& screen) {
    pruneAnchors();
    const auto& registry = anchorRegistry();
    const auto it = registry.find(&screen);
    if (it == registry.end() || !it->second.target || !it->second.target->isVisible()) {
        return std::nullopt;
    }
    return Placement{it->second.target, it->second.gap};
}

// ---------------------------------------------------------------------------------------------
// TovikToast

TovikToast::TovikToast(QString text, std::optional<ToastAction> action, QWidget* parent)
    : QWidget(parent), _action(std::move(action)) {
    _text.setStyle(designText().toast);
    _text.setAlignment(Qt::AlignHCenter);
    _text.setText(text);
    setAccessibleName(text);
    if (_action) {
        auto* button = new ToastActionButton(_action->label, this);
        button->setOnTap([this] {
            if (_onActionTapped) {
                _onActionTapped();
            }
            if (_action->onTap) {
                try {
                    _action->onTap();
                } catch (...) {
                    // The toast is already leaving; the failure is the caller's to see.
                    vexo::reportAsyncError(std::current_exception());
                }
            }
        });
        _actionButton = button;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TovikToast::~TovikToast() = default;

double TovikToast::actionWidth() const {
    return _actionButton ? static_cast<ToastActionButton*>(_actionButton)->naturalWidth() : 0.0;
}

double TovikToast::widthWithin(double maxWidth) const {
    double natural = _text.maxIntrinsicWidth() + 2 * kToastPaddingX;
    if (_actionButton) {
        natural += kActionGap + actionWidth();
    }
    return std::max(0.0, std::min({natural, kMaxWidth, maxWidth}));
}

double TovikToast::textWidthFor(double toastWidth) const {
    double width = toastWidth - 2 * kToastPaddingX;
    if (_actionButton) {
        width -= kActionGap + actionWidth();
    }
    return std::max(0.0, width);
}

QSize TovikToast::sizeHint() const {
    const double width = widthWithin(kMaxWidth);
    return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(std::ceil(width)))};
}

int TovikToast::heightForWidth(int width) const {
    double content = _text.sizeFor(textWidthFor(width)).height();
    if (_actionButton) {
        content = std::max<double>(content, _actionButton->sizeHint().height());
    }
    return static_cast<int>(std::ceil(content + 2 * kToastPaddingY));
}

void TovikToast::resizeEvent(QResizeEvent*) {
    if (!_actionButton) {
        return;
    }
    const QSize button(static_cast<int>(std::ceil(actionWidth())),
                       _actionButton->sizeHint().height());
    const double textWidth = std::min(textWidthFor(width()), _text.maxIntrinsicWidth());
    const double rowWidth = textWidth + kActionGap + button.width();
    const double left = (width() - rowWidth) / 2 + textWidth + kActionGap;
    _actionButton->setGeometry(static_cast<int>(std::round(left)), (height() - button.height()) / 2,
                               button.width(), button.height());
}

void TovikToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kToastRadius, kToastRadius);
    painter.fillPath(background, designColors().toast());

    const double available = textWidthFor(width());
    const double textWidth = std::min(available, _text.maxIntrinsicWidth());
    const double rowWidth = textWidth + (_actionButton ? kActionGap + actionWidth() : 0.0);
    const QSizeF textSize = _text.sizeFor(textWidth);
    const QRectF box((width() - rowWidth) / 2, (height() - textSize.height()) / 2, textWidth,
                     textSize.height());
    _text.paint(painter, box, designColors().palette().onInverse);
}

// ---------------------------------------------------------------------------------------------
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
        QAccessibleEvent announce(_toast, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);

        _fade.start(motion().state.duration());
        if (!persistent) {
            _hideTimer = vexo::timers().oneShot(kShowFor, [this] { leave(); });
        }
    }

    ~Entry() override { detach(); }

    // Taken off the screen for good: it no longer follows the overlay, the anchor or the
    // insets, whose owners may go before it is deleted.
    void detach() {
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
        if (_leaving) {
            return;
        }
        _hideTimer.reset();
        _leaving = true;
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
            const QPoint topLeft = overlay->mapFromGlobal(target->mapToGlobal(QPoint(0, 0)));
            const double maxWidth = std::max(0.0, target->width() - kAnchorInset);
            const double width = _toast->widthWithin(maxWidth);
            const int w = static_cast<int>(std::ceil(width));
            const int h = _toast->heightForWidth(w);
            const double centreX = topLeft.x() + target->width() / 2.0;
            const double bottom = topLeft.y() - _anchor->gap;
            setGeometry(static_cast<int>(std::round(centreX - w / 2.0)),
                        static_cast<int>(std::round(bottom)) - h, w, h);
        } else {
            const double maxWidth = std::max(0.0, overlay->width() - 2 * kEdgeMargin);
            const int w = static_cast<int>(std::ceil(_toast->widthWithin(maxWidth)));
            const int h = _toast->heightForWidth(w);
            const double inset = _environment.bottomInset ? _environment.bottomInset() : 0.0;
            const double bottom = overlay->height() - inset - kEdgeMargin;
            setGeometry((overlay->width() - w) / 2, static_cast<int>(std::round(bottom)) - h, w, h);
        }
        _toast->setGeometry(rect());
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
        auto top = std::find_if(pages.rbegin(), pages.rend(),
                                [](const vexo::ScreenPtr& page) { return !page->popped(); });
        if (top != pages.rend()) {
            anchor = ToastAnchor::find(**top);
            // A page shown beside the home (its wide layout) borrows the home's anchor.
            if (!anchor) {
                const auto& home = router->home();
                if (auto* shell = vexo::asShell(home); shell && shell->isBeside()) {
                    const auto shown = shell->pages();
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
