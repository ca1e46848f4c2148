#pragma once

#include "app/models/envelopes/envelope_flight.h"
#include "app/pages/envelopes/envelope_form_column.h"
#include "app/pages/envelopes/envelope_form_view.h"
#include "app/pages/envelopes/envelope_form_view_model.h"
#include "app/widgets/toast.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovik {

// The form on which a group's owner or admin starts a red envelope, as a dialog over the chat:
// title, number of shares (at most one per member who may draw), total, the split and whether
// the sender may draw. Send folds the form into a card that flies onto the new envelope's
// bubble, holding the bubble hidden until it rests there; the form closes at the end of the
// flight (without a bubble after 3 s the card fades out where it held, and the form still
// closes at the flight's end). A refused send runs the flight back and
// gives the form back as typed. With reduced motion the form closes once the envelope exists.
class EnvelopeFormScreen final : public vexo::Screen, public EnvelopeFlight {
public:
    static constexpr double kMaxWidth = EnvelopeFormColumn::kMaxWidth;

    EnvelopeFormScreen(std::shared_ptr<EnvelopeSession> session, QString dialogId, std::int64_t gid,
                       EnvelopeFormViewModel::Land land);
    ~EnvelopeFormScreen() override;

    EnvelopeFormViewModel& model() { return _model; }
    EnvelopeFormView* view() const;
    // The sending flight's time in milliseconds while it shows.
    std::optional<double> flightTime() const { return _flightMs; }

    bool takes(const QString& bubbleKey) const override;

    std::function<void(const QString& text)> toast;

    void onPush() override;
    void onDetach() override;
    bool handleBack() override;
    bool closesOnEscape() const override { return !_model.sending(); }
    bool canSwipeBack() const override { return false; }
    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;

private:
    void closeUnlessSending();
    void followSending();
    void beginFlight();
    void flightFrame();
    bool scrollBackFrame(double ms);
    void endFlight();

    EnvelopeFormViewModel _model;
    QPointer<EnvelopeFormView> _view;
    QPointer<QWidget> _dialog;
    QPointer<QWidget> _flightLayer;
    vexo::Unsubscribe _listening;
    // The flight: its time, the last frame's, and whether the bubble was announced as taken.
    std::optional<double> _flightMs;
    std::chrono::microseconds _lastFrame{0};
    bool _takingLanded = false;
    // A form scrolled down glides back to its top before it folds: from where, over how long,
    // and how far it has come.
    struct ScrollBack {
        double from = 0;
        double durationMs = 0;
        double elapsedMs = 0;
    };
    std::optional<ScrollBack> _scrollBack;
    vexo::TimerPtr _frames;
};

} // namespace tovik
