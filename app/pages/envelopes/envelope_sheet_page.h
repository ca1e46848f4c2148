#pragma once

#include "app/models/envelopes/envelope_faces.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/models/envelopes/envelope_sheet_motion.h"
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

class CircleIconButton;
class TovikAvatar;

// How the draw sheet presents itself: a card over the dimmed chat, or a page over the whole
// window that a swipe to the right takes away.
enum class EnvelopeSheetForm { card, page };

// The draw sheet's card: the sender, the envelope with its breathing seal, the ring while the
// draw runs, the opening with the letter and its amount counting up, the note and the link to
// the results. It paints from the view model and the time since the outcome arrived.
class EnvelopeSheetView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kWidth = 360;
    static constexpr double kHeight = 640;

    EnvelopeSheetView(EnvelopeSheetViewModel& model, EnvelopeSheetForm form,
                      std::function<void()> onClose, std::function<void()> onResults,
                      QWidget* parent = nullptr);
    ~EnvelopeSheetView() override;

    // The seal's disc and the results link, in the view.
    QRectF sealRect() const;
    QRectF linkRect() const;
    CircleIconButton* backButton() const;
    // Milliseconds of the opening shown now (none before an outcome).
    std::optional<double> openingTime() const;
    // The amount the letter shows now, in cents.
    std::optional<long long> shownAmount() const;
    // What the letter and the note say once there is an outcome.
    std::optional<EnvelopeLetterText> shownLetter() const;

    void refresh();
    // How far the sheet has come in (0..1): its fill and chrome fade in with it, and its own
    // card shows only once the flying card has landed.
    void setEntry(double entry);
    // The sheet's card, in the view.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Stage {
        QRectF card;
        double scale = 1;
    };
    Stage stage() const;
    EnvelopeLook look() const;
    double topInset() const;
    double senderGap() const;
    double senderBottom() const;
    void placeChrome();
    double noteTop() const;
    void syncFrames();
    void paintLetter(QPainter& painter, double reveal) const;

    EnvelopeSheetViewModel& _model;
    EnvelopeSheetForm _form;
    std::function<void()> _onClose;
    std::function<void()> _onResults;
    QPointer<CircleIconButton> _back;
    QPointer<TovikAvatar> _avatar;
    std::optional<std::chrono::microseconds> _openedAt;
    std::chrono::microseconds _shownAt{0};
    vexo::TimerPtr _frames;
    bool _pressedSeal = false;
    bool _pressedLink = false;
    double _entry = 1;
};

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
    friend class EnvelopeSheetFlightLayer;
    friend class EnvelopeSheetPageLayer;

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
