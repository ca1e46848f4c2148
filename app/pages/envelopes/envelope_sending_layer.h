#pragma once

#include "app/pages/envelopes/envelope_form_view_model.h"
#include "app/widgets/envelope/envelope_card.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// The sending flight: the card, its stamp and the paper at the flight's time, over the whole
// screen area, starting from the form on `stage`. The new bubble is looked up on every frame,
// so the card lands where the bubble is even when the chat moves it. Without a bubble to land on
// the card stops where the form held it and fades out there.
class EnvelopeSendingLayer final : public QWidget {
public:
    EnvelopeSendingLayer(const EnvelopeFormViewModel& model,
                         std::function<std::optional<double>()> time,
                         std::function<const QWidget*()> stage);

    // The picture of the filled-in form's sheet and send bar that folds into the envelope.
    void setPaper(QPixmap paper);

    // Once the form only fades out under the card, a picture of it, taken once, stands in for
    // it: the fade is then one copy per frame instead of drawing the whole dialog again.
    void fadeForm(QPixmap picture, QPoint at);
    void setFormOpacity(double opacity);
    void dropForm();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const EnvelopeFormViewModel& _model;
    std::function<std::optional<double>()> _time;
    std::function<const QWidget*()> _stage;
    QPixmap _paper;
    QPixmap _form;
    QPoint _formAt;
    double _formOpacity = 1;
    mutable EnvelopeCaption _caption;
};

} // namespace tovik
