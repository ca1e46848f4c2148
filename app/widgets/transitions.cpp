#include "app/widgets/transitions.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen_slot.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tovik {
namespace TovikTransitions {
namespace {

bool leaving(const vexo::ScreenSlot& slot) {
    return slot.isReversing();
}

bool running(const vexo::ScreenSlot& slot) {
    return slot.controller().isAnimating();
}

vexo::Curve curveOf(const MotionToken& token) {
    return [&token](double t) { return token.curve(t); };
}

} // namespace

vexo::TransitionFrame push(const vexo::ScreenSlot& slot, bool modal) {
    const double a = slot.curved(curveOf(motion().push));
    const bool wide = slot.area().width() >= kWideMinWidth;
    vexo::TransitionFrame frame;
    frame.offsetX = wide ? 0.0 : 1.0 - a;
    frame.opacity = wide && !leaving(slot) ? a : 1.0;
    frame.absorbsPointers = leaving(slot) || (modal && running(slot));
    return frame;
}

vexo::TransitionFrame slide(const vexo::ScreenSlot& slot) {
    const double a = slot.curved(curveOf(motion().push));
    vexo::TransitionFrame frame;
    frame.offsetX = 1.0 - a;
    frame.absorbsPointers = leaving(slot);
    return frame;
}

vexo::TransitionFrame dialog(const vexo::ScreenSlot& slot, const MotionToken& token) {
    vexo::TransitionFrame frame;
    frame.opacity = slot.curved(curveOf(token));
    frame.absorbsPointers = running(slot);
    return frame;
}

vexo::TransitionFrame sheet(const vexo::ScreenSlot& slot, SheetTransition& sheet) {
    sheet.setProgress(slot.curved(curveOf(motion().sheet)));
    vexo::TransitionFrame frame;
    frame.absorbsPointers = running(slot);
    return frame;
}

} // namespace TovikTransitions

// The full-size area under a sheet: the scrim fading in with the sheet, or nothing visible
// without dimming; a tap on it dismisses the sheet.
class SheetTransition::DefaultBarrier final : public QWidget {
public:
    DefaultBarrier(SheetTransition& sheet, std::function<void()> dismiss)
        : QWidget(&sheet), _sheet(&sheet), _dismiss(std::move(dismiss)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        subscribe(sheet.progressChanges(), [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_sheet->dims()) {
            return;
        }
        QPainter painter(this);
        const QColor scrim = designColors().palette().scrim;
        painter.fillRect(
            rect(), withAlpha(scrim, scrim.alphaF() * std::clamp(_sheet->progress(), 0.0, 1.0)));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (rect().contains(event->position().toPoint()) && _dismiss) {
            _dismiss();
        }
    }

private:
    SheetTransition* _sheet;
    std::function<void()> _dismiss;
};

SheetTransition::SheetTransition(QWidget* child, Settings settings, QWidget* parent)
    : QWidget(parent)
    , _settings(std::move(settings))
    , _child(child)
    , _progressChanges(std::make_unique<vexo::PublicEmitter>()) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto dismiss = [this] {
        if (_settings.onTapOutside) {
            _settings.onTapOutside();
        }
    };
    _barrier =
        _settings.barrier ? _settings.barrier(*this, dismiss) : new DefaultBarrier(*this, dismiss);
    if (_barrier) {
        _barrier->setParent(this);
        _barrier->show();
    }
    if (child) {
        child->setParent(this);
        child->show();
        child->raise();
    }
    place();
}

SheetTransition::~SheetTransition() = default;

vexo::Emitter& SheetTransition::progressChanges() {
    return *_progressChanges;
}

void SheetTransition::setProgress(double progress) {
    if (progress == _progress) {
        return;
    }
    _progress = progress;
    place();
    _progressChanges->notifyListeners();
}

void SheetTransition::place() {
    if (_barrier) {
        _barrier->setGeometry(rect());
    }
    if (!_child) {
        return;
    }
    QSize size = _child->sizeHint().expandedTo(_child->minimumSize()).boundedTo(this->size());
    if (_child->hasHeightForWidth()) {
        size.setHeight(std::min(height(), _child->heightForWidth(size.width())));
    }
    const int x = (width() - size.width()) / 2;
    // From one full height below the bottom edge to resting on it.
    const double offset = (1.0 - _progress) * size.height();
    _child->setGeometry(x, height() - size.height() + static_cast<int>(std::lround(offset)),
                        size.width(), size.height());
}

void SheetTransition::resizeEvent(QResizeEvent*) {
    place();
}

bool SheetTransition::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::event(event);
}

} // namespace tovik
