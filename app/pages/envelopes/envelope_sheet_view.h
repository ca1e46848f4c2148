#pragma once

#include "app/models/envelopes/envelope_faces.h"
#include "app/pages/envelopes/envelope_sheet_view_model.h"
#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace vexo {
class ReaderSpot;
}

namespace tovik {

class CircleIconButton;
class TovikAvatar;

// How the draw sheet presents itself: a card over the dimmed chat, or a page over the whole
// window that a swipe to the right takes away.
enum class EnvelopeSheetForm { card, page };

// The draw sheet's card: the sender, the envelope with its breathing seal, the ring while the
// draw runs, the opening with the letter and its amount counting up, the note and the link to
// the results. It paints from the view model and the time since the outcome arrived. The seal
// is the "OPEN" button and the link a button too: Tab reaches each while it can be pressed,
// Enter or Space presses it, and a screen reader reads it by its words.
class EnvelopeSheetView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kWidth = 360;
    static constexpr double kHeight = 640;
    // The card form's corner radius.
    static constexpr double kCorner = 28;

    EnvelopeSheetView(EnvelopeSheetViewModel& model, EnvelopeSheetForm form,
                      std::function<void()> onClose, std::function<void()> onResults,
                      QWidget* parent = nullptr);
    ~EnvelopeSheetView() override;

    // The seal's disc and the results link, in the view.
    QRectF sealRect() const;
    QRectF linkRect() const;
    CircleIconButton* backButton() const;
    // The seal and the results link as the keyboard and readers reach them.
    vexo::ReaderSpot* sealButton() const { return _sealSpot; }
    vexo::ReaderSpot* linkButton() const { return _linkSpot; }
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
    void placeSpots();
    bool linkPressable() const;
    void paintLetter(QPainter& painter, double reveal) const;

    EnvelopeSheetViewModel& _model;
    EnvelopeSheetForm _form;
    std::function<void()> _onClose;
    std::function<void()> _onResults;
    QPointer<CircleIconButton> _back;
    QPointer<TovikAvatar> _avatar;
    vexo::ReaderSpot* _sealSpot = nullptr;
    vexo::ReaderSpot* _linkSpot = nullptr;
    std::optional<std::chrono::microseconds> _openedAt;
    std::chrono::microseconds _shownAt{0};
    vexo::TimerPtr _frames;
    bool _pressedSeal = false;
    bool _pressedLink = false;
    double _entry = 1;
};

} // namespace tovik
