#include "app/pages/envelopes/envelope_form_page.h"

#include "app/core/design/curves.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/models/envelopes/envelope_form_rules.h"
#include "app/models/envelopes/envelope_sending.h"
#include "app/pages/envelopes/envelope_sending_layer.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/text_field.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QLineEdit>

#include <algorithm>

namespace tovik {
namespace {

// The presenter of the form: the dialog, and the sending flight over the whole screen area.
class EnvelopeFormLayer final : public QWidget {
public:
    EnvelopeFormLayer(QWidget* dialog, QWidget* flight, QWidget* parent)
        : QWidget(parent), _dialog(dialog), _flight(flight) {
        _dialog->setParent(this);
        _flight->setParent(this);
        _flight->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        _dialog->setGeometry(rect());
        _flight->setGeometry(rect());
    }

private:
    QPointer<QWidget> _dialog;
    QPointer<QWidget> _flight;
};

} // namespace

EnvelopeFormScreen::EnvelopeFormScreen(std::shared_ptr<EnvelopeSession> session, QString dialogId,
                                       std::int64_t gid, EnvelopeFormViewModel::Land land)
    : _model(std::move(session), std::move(dialogId), gid, std::move(land)) {}

EnvelopeFormScreen::~EnvelopeFormScreen() {
    envelopeFlights().remove(*this);
}

EnvelopeFormView* EnvelopeFormScreen::view() const {
    return _view;
}

bool EnvelopeFormScreen::takes(const QString& bubbleKey) const {
    return _flightMs && _model.sending() && !_model.landingMissed() && _model.landed() == bubbleKey;
}

void EnvelopeFormScreen::followSending() {
    if (_model.landed() && !_takingLanded && _flightMs) {
        _takingLanded = true;
        envelopeFlights().changed();
    }
    const bool wanted =
        _flightMs || _scrollBack || (_model.sending() && !motion().reducedMotion() && _view);
    if (!wanted || _frames) {
        return;
    }
    if (!_flightMs && !_scrollBack) {
        const double offset = _view->scrollOffset();
        const auto back = envelopeScrollBackDuration(offset);
        if (back.count() > 0) {
            _scrollBack = ScrollBack{offset, static_cast<double>(back.count()), 0};
        } else {
            beginFlight();
        }
    }
    _lastFrame = vexo::clock().monotonic();
    _frames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { flightFrame(); });
    if (_flightLayer) {
        _flightLayer->update();
    }
}

void EnvelopeFormScreen::beginFlight() {
    _flightMs = 0;
    if (_view) {
        // The filled-in form, as it is now, is the paper that folds into the envelope.
        if (auto* layer = static_cast<EnvelopeSendingLayer*>(_flightLayer.data())) {
            layer->setPaper(_view->paperPicture());
        }
        _view->setFlight(0);
    }
}

// One frame of the glide back to the top; false once the glide is over (or gave way).
bool EnvelopeFormScreen::scrollBackFrame(double ms) {
    if (!_scrollBack) {
        return false;
    }
    if (!_model.sending() || !_view) {
        // The send failed while the form glided: it stays where it is, usable as typed.
        _scrollBack.reset();
        _frames.reset();
        return true;
    }
    ScrollBack& back = *_scrollBack;
    back.elapsedMs = std::min(back.durationMs, back.elapsedMs + ms);
    const double u = curves::envelopeInOutCubic(back.elapsedMs / back.durationMs);
    _view->setScrollOffset(back.from * (1 - u));
    if (back.elapsedMs < back.durationMs) {
        return true;
    }
    _scrollBack.reset();
    beginFlight();
    return true;
}

void EnvelopeFormScreen::flightFrame() {
    const std::chrono::microseconds now = vexo::clock().monotonic();
    const double ms = std::chrono::duration<double, std::milli>(now - _lastFrame).count();
    _lastFrame = now;
    if (scrollBackFrame(ms)) {
        return;
    }
    double& t = *_flightMs;
    if (!_model.sending()) {
        // The send failed: the flight runs back and the form shows again.
        t = std::max(0.0, t - ms);
        if (t <= 0) {
            endFlight();
            return;
        }
    } else if (_model.done()) {
        // The card lands on the bubble (without one it fades out where the form held it) while
        // the form fades out.
        t = std::min(kEnvelopeSendingMs, t + ms);
        if (t >= kEnvelopeSendingMs) {
            // The card rests on the bubble: the chat shows the real one as the form goes.
            _frames.reset();
            if (!popped()) {
                pop();
            }
            return;
        }
    } else {
        t = std::min(kEnvelopeSendingHoldMs, t + ms);
    }
    const double pop = envelopeSendingPop(t);
    auto* layer = static_cast<EnvelopeSendingLayer*>(_flightLayer.data());
    if (_dialog && layer) {
        // The form is held while it fades (the send is under way), so its picture is its look.
        if (pop > 0 && !_dialog->isHidden()) {
            layer->fadeForm(_dialog->grab(), _dialog->pos());
            _dialog->hide();
        } else if (pop <= 0 && _dialog->isHidden()) {
            _dialog->show();
            layer->dropForm();
        }
        layer->setFormOpacity(std::clamp(1 - pop, 0.0, 1.0));
    }
    if (_view) {
        _view->setFlight(t);
    }
    if (layer) {
        layer->update();
    }
}

void EnvelopeFormScreen::endFlight() {
    _frames.reset();
    _flightMs.reset();
    if (std::exchange(_takingLanded, false)) {
        envelopeFlights().changed();
    }
    if (_dialog && _dialog->isHidden()) {
        _dialog->show();
    }
    if (auto* layer = static_cast<EnvelopeSendingLayer*>(_flightLayer.data())) {
        layer->dropForm();
        layer->setPaper(QPixmap());
    }
    if (_view) {
        _view->setFlight(std::nullopt);
    }
    if (_flightLayer) {
        _flightLayer->update();
    }
}

void EnvelopeFormScreen::onPush() {
    envelopeFlights().add(*this);
    _listening = vexo::subscribe(_model, [this] {
        if (_view) {
            _view->refresh();
        }
        followSending();
        // Without motion no card flies to the bubble: the form closes once the envelope exists.
        if (motion().reducedMotion() && _model.created() && !_flightMs && !_scrollBack &&
            !popped()) {
            pop();
        }
    });
    _model.failed = [this](RpcFailure failure) {
        if (toast) {
            toast(failure == RpcFailure::other ? currentLanguage().texts().somethingWentWrong()
                                               : rpcErrorText(l10n(), failure));
        }
    };
    _model.finished = [this] {
        // A flight lands first (or fades out when the landing was missed), after the glide
        // back to the top that comes before it.
        if (!_flightMs && !_scrollBack && !popped()) {
            pop();
        }
    };
    _model.start();
}

void EnvelopeFormScreen::onDetach() {
    _frames.reset();
    envelopeFlights().remove(*this);
    _model.close();
    if (_listening) {
        std::exchange(_listening, nullptr)();
    }
    vexo::Screen::onDetach();
}

void EnvelopeFormScreen::closeUnlessSending() {
    if (!_model.sending() && !popped()) {
        pop();
    }
}

bool EnvelopeFormScreen::handleBack() {
    closeUnlessSending();
    return true;
}

QWidget* EnvelopeFormScreen::buildPresenter(QWidget* parent) {
    _view = new EnvelopeFormView(_model, [this] { closeUnlessSending(); });
    auto* dialog =
        new ModalDialog([this] { closeUnlessSending(); }, _view, kMaxWidth, std::nullopt, nullptr);
    dialog->setInitialFocus(&_view->titleField().input());
    _dialog = dialog;
    auto* flight = new EnvelopeSendingLayer(
        _model, [this] { return _flightMs; }, [this]() -> const QWidget* { return _view; });
    _flightLayer = flight;
    return new EnvelopeFormLayer(dialog, flight, parent);
}

vexo::TransitionFrame EnvelopeFormScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogSheetFade(slot);
}

std::chrono::milliseconds EnvelopeFormScreen::transitionDuration() const {
    return dialogSheetFadeDuration();
}

} // namespace tovik
