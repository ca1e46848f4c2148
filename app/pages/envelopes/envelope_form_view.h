#pragma once

#include "app/models/envelopes/envelope_form_header.h"
#include "app/pages/envelopes/envelope_form_view_model.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

class EnvelopeButton;
class EnvelopeFormColumn;
class PageScrollBody;
class TovikSwitch;
class TovikTextField;

// The form's content: the bar with its close button over the scrolling column (the big title
// and the fields on their sheet), and the send bar under it. As the form scrolls, the emblem
// over the header shrinks into the bar beside the bar's own title, which fades in.
class EnvelopeFormView final : public QWidget {
    Q_OBJECT

public:
    EnvelopeFormView(EnvelopeFormViewModel& model, std::function<void()> onClose,
                     QWidget* parent = nullptr);
    ~EnvelopeFormView() override;

    EnvelopeFormColumn& column() const { return *_column; }
    TovikTextField& titleField() const;
    TovikTextField& numberField() const;
    TovikTextField& totalField() const;
    TovikSwitch& senderSwitch() const;
    EnvelopeButton& sendButton() const;
    // Where a split segment shows, in the view.
    QRectF segmentRect(bool lucky) const;
    // "Max 3", or empty while the limit is unknown.
    QString limitText() const;
    // How far the form is scrolled down.
    double scrollOffset() const;
    void setScrollOffset(double offset);

    void refresh();
    // The sending flight's time while the card flies, none otherwise. While it flies the flight
    // draws the emblem, the sheet and the send bar (its paper), the form takes no pointer input,
    // and its page turns to the flap colour; the bar and the big title stay.
    void setFlight(std::optional<double> flightMs);
    bool flying() const { return _flightMs.has_value(); }
    // A picture of the sheet's fields at their natural height from the top, over the send bar at
    // the bottom, as big as the sheet's place under the header: the paper of the flight.
    QPixmap paperPicture() const;
    // The header as the form is scrolled now.
    EnvelopeFormHeader header() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class HeaderLayer;

    void followScroll();
    int sendBarHeight() const;

    EnvelopeFormViewModel& _model;
    EnvelopeFormColumn* _column = nullptr;
    QPointer<PageScrollBody> _scroll;
    QPointer<EnvelopeButton> _send;
    QPointer<QWidget> _close;
    QPointer<HeaderLayer> _headerLayer;
    std::optional<double> _flightMs;
};

} // namespace tovik
