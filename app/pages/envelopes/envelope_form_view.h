#pragma once

#include "app/pages/envelopes/envelope_form_view_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovik {

class EnvelopeButton;
class EnvelopeFormColumn;
class PageScrollBody;
class TovikSwitch;
class TovikTextField;

// The form's content: the bar with its close button over the scrolling column (the emblem, the
// big title and the fields on their sheet), and the send bar under it.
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
    // While the card flies, the flight layer stands in for the emblem and the sheet.
    void setFlying(bool flying);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EnvelopeFormViewModel& _model;
    EnvelopeFormColumn* _column = nullptr;
    QPointer<PageScrollBody> _scroll;
    QPointer<EnvelopeButton> _send;
    QPointer<QWidget> _close;
};

} // namespace tovik
