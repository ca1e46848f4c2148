#pragma once

#include "app/models/envelopes/envelope_faces.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/models/envelopes/envelope_sheet_motion.h"
#include "app/pages/envelopes/envelope_sheet_view.h"
#include "app/pages/envelopes/envelope_sheet_view_model.h"
#include "app/widgets/toast.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The draw sheet of one unclaimed envelope, as a card over a dimmed backdrop or as a page that a
// swipe to the right takes away. Two sheets of the same envelope are equal, so opening it again
// returns to the open one. While it is open it holds the envelope's bubble hidden, and shows it
// again once it closes (and while a swipe reveals the chat behind it).
class EnvelopeSheetScreen final : public vexo::Screen, public EnvelopeFlight {
public:
    EnvelopeSheetScreen(std::shared_ptr<EnvelopeSession> session, QString bubbleKey,
                        Envelope envelope, QString senderName, std::int64_t senderUid,
                        std::function<void(proto::Lottery)> openResults,
                        EnvelopeSheetForm form = EnvelopeSheetForm::card);
    ~EnvelopeSheetScreen() override;

    EnvelopeSheetViewModel& model() { return _model; }
    EnvelopeSheetView* view() const { return _view; }
    const QString& bubbleKey() const { return _bubbleKey; }
    EnvelopeSheetForm form() const { return _form; }
    // How far a swipe has moved the page to the right, in pixels (0 at rest).
    double swipeOffset() const { return _swipe; }

    // Closes the sheet: after a draw the bubble shows its new face at once; without one the
    // card flies back into its bubble first. A close asked for while the card flies in waits
    // for it to land.
    void close();

    // How far the sheet has come in: 0 on the bubble, 1 in the sheet.
    double entry() const { return _entry; }
    // The flying card now, its rectangle in global coordinates; none while no card flies.
    std::optional<EnvelopeSheetFlightPose> flight() const;

    bool takes(const QString& bubbleKey) const override;

    // Shows a toast with an optional action (a failed draw offers "Tap to retry").
    std::function<void(const QString& text, std::optional<ToastAction> action)> toast;

    void onPush() override;
    void onDetach() override;
    bool handleBack() override;
    // The page form's own swipe takes the sheet away; the stack's edge swipe would skip the
    // card's way home.
    bool canSwipeBack() const override { return false; }
    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;

private:
    void results();
    void runEntry(int direction);
    void entryFrame();
    void leave();
    void showEntry();
    // The page form's swipe: the pointer drags the page, the release settles it.
    bool canSwipe() const;
    void swipeStart();
    void swipeUpdate(double dx);
    void swipeEnd(double velocity);
    void settleFrame();
    void showSwipe();

    EnvelopeSheetViewModel _model;
    QString _bubbleKey;
    std::function<void(proto::Lottery)> _openResults;
    EnvelopeSheetForm _form;
    bool _taking = false;
    QPointer<EnvelopeSheetView> _view;
    QPointer<QWidget> _flight;
    vexo::Unsubscribe _listening;
    // The entry: its value, which way it runs (1 in, -1 back, 0 still) and its frames; the
    // bubble's card where the flight starts (global), measured as the sheet opens and again
    // as it closes.
    double _entry = 0;
    int _entryRun = 0;
    bool _entryMeasured = false;
    bool _closing = false;
    bool _flownHome = false;
    std::optional<QRectF> _start;
    vexo::TimerPtr _entryFrames;
    std::chrono::microseconds _lastEntryFrame{0};
    // The swipe: the page's offset, whether the pointer holds it, and the settle after release.
    double _swipe = 0;
    bool _swiping = false;
    bool _swipedAway = false;
    std::optional<EnvelopeSheetSwipeEnd> _settleEnd;
    std::optional<vexo::SpringSimulation> _settle;
    std::chrono::microseconds _settleStart{0};
    vexo::TimerPtr _settleFrames;
};

} // namespace tovik
