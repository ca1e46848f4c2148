#include "app/pages/envelopes/envelope_sheet_page.h"

#include "app/core/design/design_motion.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/models/envelopes/envelope_sheet_motion.h"
#include "app/pages/envelopes/envelope_sheet_layers.h"
#include "app/widgets/dialogs.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/screen_slot.h"

#include <QTimer>

#include <cmath>

namespace tovik {

EnvelopeSheetScreen::EnvelopeSheetScreen(std::shared_ptr<EnvelopeSession> session,
                                         QString bubbleKey, Envelope envelope, QString senderName,
                                         std::int64_t senderUid,
                                         std::function<void(proto::Lottery)> openResults,
                                         EnvelopeSheetForm form)
    : _model(std::move(session), std::move(envelope), std::move(senderName), senderUid)
    , _bubbleKey(std::move(bubbleKey))
    , _openResults(std::move(openResults))
    , _form(form) {}

EnvelopeSheetScreen::~EnvelopeSheetScreen() {
    envelopeFlights().remove(*this);
}

bool EnvelopeSheetScreen::takes(const QString& bubbleKey) const {
    return _taking && bubbleKey == _bubbleKey;
}

void EnvelopeSheetScreen::onPush() {
    _taking = true;
    envelopeFlights().add(*this);
    _listening = vexo::subscribe(_model, [this] {
        if (_view) {
            _view->refresh();
        }
    });
}

void EnvelopeSheetScreen::onDetach() {
    _model.close();
    if (_listening) {
        std::exchange(_listening, nullptr)();
    }
    _entryFrames.reset();
    _settleFrames.reset();
    _taking = false;
    envelopeFlights().remove(*this);
    vexo::Screen::onDetach();
}

std::optional<EnvelopeSheetFlightPose> EnvelopeSheetScreen::flight() const {
    // The flight shows while the card is between the bubble and the sheet, and only while the
    // bubble it stands for is held hidden.
    if (!_view || !_start || !_taking || _flownHome || _entry >= 1) {
        return std::nullopt;
    }
    const QRectF sheetCard = _view->cardRect();
    const QRectF to(_view->mapToGlobal(sheetCard.topLeft()), sheetCard.size());
    return envelopeSheetFlightAt(_entry, _entryRun < 0, *_start, to);
}

void EnvelopeSheetScreen::runEntry(int direction) {
    _entryRun = direction;
    // The run starts on the next frame, once the frame it was asked in has been drawn.
    _entryMeasured = false;
    _lastEntryFrame = vexo::clock().monotonic();
    if (!_entryFrames) {
        _entryFrames =
            vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { entryFrame(); });
    }
    showEntry();
}

void EnvelopeSheetScreen::entryFrame() {
    const std::chrono::microseconds now = vexo::clock().monotonic();
    const double ms = std::chrono::duration<double, std::milli>(now - _lastEntryFrame).count();
    _lastEntryFrame = now;
    if (!_entryMeasured) {
        // The frame before has laid the sheet out and drawn it: the flight starts from where
        // the bubble is now.
        _entryMeasured = true;
        _start = envelopeFlights().bubbleRect(_bubbleKey);
        showEntry();
        return;
    }
    if (_entryRun > 0) {
        _entry = std::min(1.0, _entry + ms / kEnvelopeSheetEntryMs);
    } else if (_entryRun < 0) {
        _entry = std::max(0.0, _entry - ms / kEnvelopeSheetReturnMs);
    }
    const bool landed = (_entryRun > 0 && _entry >= 1) || (_entryRun < 0 && _entry <= 0);
    if (landed) {
        _flownHome = _entryRun < 0;
        _entryRun = 0;
        _entryFrames.reset();
    }
    showEntry();
    if (landed) {
        leave();
    }
}

void EnvelopeSheetScreen::showEntry() {
    if (_view) {
        _view->setEntry(_entry);
        if (QWidget* layer = _view->parentWidget()) {
            layer->update();
        }
    }
    if (auto* flight = static_cast<EnvelopeSheetFlightLayer*>(_flight.data())) {
        flight->sync();
    }
}

void EnvelopeSheetScreen::close() {
    if (popped()) {
        return;
    }
    _closing = true;
    showEntry();
    leave();
}

void EnvelopeSheetScreen::leave() {
    // A close asked for while the card flies, or while a swipe holds the page, waits for it.
    if (!_closing || popped() || _entryRun != 0 || _swiping || _settle) {
        return;
    }
    if (_flownHome || _model.result() || motion().reducedMotion() || _entry <= 0 || !_view) {
        // After a draw the bubble already shows its new face; after the flight home the card
        // rests on the bubble, which shows in its place.
        if (_taking) {
            _taking = false;
            envelopeFlights().changed();
        }
        pop();
        return;
    }
    // Nothing drawn: the card flies back into its bubble, measured again where it is now (with
    // no bubble on screen it vanishes and the sheet fades).
    _start = envelopeFlights().bubbleRect(_bubbleKey);
    runEntry(-1);
}

bool EnvelopeSheetScreen::canSwipe() const {
    return _form == EnvelopeSheetForm::page && _view && !_model.drawing() && !_closing &&
           _entryRun == 0 && _entry >= 1 && !popped();
}

void EnvelopeSheetScreen::swipeStart() {
    _settleFrames.reset();
    _settle.reset();
    _settleEnd.reset();
    _swiping = true;
    // The bubble shows behind the page while it is pulled away.
    if (_taking) {
        _taking = false;
        envelopeFlights().changed();
    }
}

void EnvelopeSheetScreen::swipeUpdate(double dx) {
    if (!_swiping) {
        return;
    }
    _swipe = std::max(0.0, _swipe + dx);
    showSwipe();
}

void EnvelopeSheetScreen::swipeEnd(double velocity) {
    if (!_swiping) {
        return;
    }
    _swiping = false;
    const double width = _view ? _view->width() : 0;
    _settleEnd = envelopeSheetSwipeEnd(_swipe, width, velocity);
    _settle = envelopeSheetSettle(_swipe, *_settleEnd);
    _settleStart = vexo::clock().monotonic();
    _settleFrames =
        vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { settleFrame(); });
}

void EnvelopeSheetScreen::settleFrame() {
    if (!_settle || !_settleEnd) {
        _settleFrames.reset();
        return;
    }
    const double seconds =
        std::chrono::duration<double>(vexo::clock().monotonic() - _settleStart).count();
    const bool done = _settle->isDone(seconds);
    _swipe = done ? _settleEnd->target : _settle->x(seconds);
    showSwipe();
    if (!done) {
        return;
    }
    const bool dismiss = _settleEnd->dismiss;
    _settle.reset();
    _settleEnd.reset();
    _settleFrames.reset();
    if (dismiss) {
        // The page is off to the right already: it goes without a fade.
        _swipedAway = true;
        pop();
        return;
    }
    // Back in place: the page stands for the bubble again, and a close that waited proceeds.
    _taking = true;
    envelopeFlights().changed();
    leave();
}

void EnvelopeSheetScreen::showSwipe() {
    if (_view) {
        _view->move(static_cast<int>(std::lround(_swipe)), 0);
    }
}

bool EnvelopeSheetScreen::handleBack() {
    close();
    return true;
}

void EnvelopeSheetScreen::results() {
    const auto& result = _model.result();
    if (!result) {
        return;
    }
    const proto::Lottery lottery = result->lottery();
    auto open = _openResults;
    close();
    if (open) {
        open(lottery);
    }
}

QWidget* EnvelopeSheetScreen::buildPresenter(QWidget* parent) {
    _view = new EnvelopeSheetView(
        _model, _form, [this] { close(); }, [this] { results(); });
    _model.failed = [this](RpcFailure failure) {
        if (!_view) {
            return;
        }
        const AppLocalizations& texts = currentLanguage().texts();
        const QString message = failure == RpcFailure::other ? texts.somethingWentWrong()
                                                             : rpcErrorText(l10n(), failure);
        if (toast) {
            // The toast outlives the sheet by up to its 1.8 s: a tap after the sheet closed
            // draws nothing.
            toast(message, ToastAction{texts.tapToRetry(), vexo::guard(this, [this] {
                                           if (!_closing && !popped()) {
                                               _model.draw();
                                           }
                                       })});
        }
    };
    auto* flight = new EnvelopeSheetFlightLayer(
        {.pose = [this] { return this->flight(); },
         .holding = [this] { return _entryRun != 0 || _closing || _entry < 1; },
         .envelope = [this]() -> const Envelope& { return _model.envelope(); }});
    _flight = flight;
    QWidget* layer = nullptr;
    if (_form == EnvelopeSheetForm::page) {
        EnvelopeSheetSwipe swipe{.allowed = [this] { return canSwipe(); },
                                 .start = [this] { swipeStart(); },
                                 .update = [this](double dx) { swipeUpdate(dx); },
                                 .end = [this](double velocity) { swipeEnd(velocity); },
                                 .offset = [this] { return _swipe; }};
        layer = new EnvelopeSheetPageLayer(
            std::move(swipe), [this] { close(); }, _view, flight, parent);
    } else {
        layer = new EnvelopeSheetLayer(
            _view, flight, [this] { return entry(); }, [this] { close(); }, parent);
    }
    // The layer takes the keys, so that Escape closes the sheet as Back does.
    layer->setFocusPolicy(Qt::StrongFocus);
    QTimer::singleShot(0, layer, [layer] { layer->setFocus(Qt::OtherFocusReason); });
    if (motion().reducedMotion()) {
        // The card is in the sheet at once.
        _entry = 1;
        _entryMeasured = true;
        showEntry();
    } else {
        _entry = 0;
        _start = envelopeFlights().bubbleRect(_bubbleKey);
        runEntry(1);
    }
    return layer;
}

vexo::TransitionFrame EnvelopeSheetScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    // The sheet comes in through its own entry; after a draw it fades out as it goes.
    if (!slot.isReversing() || _flownHome || _swipedAway) {
        return {};
    }
    return dialogSheetFade(slot);
}

std::chrono::milliseconds EnvelopeSheetScreen::transitionDuration() const {
    return dialogSheetFadeDuration();
}

bool EnvelopeSheetScreen::equals(const vexo::Screen& other) const {
    const auto* sheet = dynamic_cast<const EnvelopeSheetScreen*>(&other);
    if (!sheet) {
        return false;
    }
    const proto::Lottery& mine = _model.envelope().lottery();
    const proto::Lottery& theirs = sheet->_model.envelope().lottery();
    return mine.dialogId() == theirs.dialogId() && mine.messageId() == theirs.messageId();
}

std::size_t EnvelopeSheetScreen::hash() const {
    const proto::Lottery& mine = _model.envelope().lottery();
    return qHash(mine.dialogId()) ^ (std::hash<std::int64_t>()(mine.messageId()) << 1);
}

} // namespace tovik
