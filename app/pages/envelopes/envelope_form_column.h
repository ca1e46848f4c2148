#pragma once

#include "app/models/envelopes/envelope_form_header.h"
#include "app/pages/envelopes/envelope_form_view_model.h"

#include <QPointer>
#include <QWidget>

namespace tovik {

class EnvelopeSplitControl;
class TextLabel;
class TovikSwitch;
class TovikTextField;

// The scrolling part of the form: the header with the big title (the emblem stands over it, in
// the view), then the fields on the sheet. The sheet reaches at least to the bottom of the view,
// so the header can always scroll away whole.
class EnvelopeFormColumn final : public QWidget {
public:
    // At most this wide, centred in a wider dialog.
    static constexpr double kMaxWidth = 480;
    // The header above the sheet, and the sheet's top corners at rest.
    static constexpr double kHeader = EnvelopeFormHeader::kHeight;
    static constexpr double kSheetRadius = EnvelopeFormHeader::kSheetRadius;

    explicit EnvelopeFormColumn(EnvelopeFormViewModel& model);

    TovikTextField& title() const;
    TovikTextField& number() const;
    TovikTextField& total() const;
    TovikSwitch& sender() const;
    QString limitText() const;
    void refresh();
    EnvelopeSplitControl& split() const;
    // The header as the form is scrolled now: the big title's place and fade, the sheet's corners.
    void setHeader(const EnvelopeFormHeader& header);
    // The height of the view the column scrolls in: the sheet is at least that high.
    void setViewHeight(double height);
    // While the card flies, its paper stands in for the sheet: only the big title shows here.
    void setFlying(bool flying);
    // How high the header and the fields are, without the sheet's room below them.
    double naturalHeight() const;
    // Where the segment of `lucky` lies, in the column.
    QRectF segmentRect(bool lucky) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void edited(TovikTextField& field, const QString& text, bool number);
    double fieldHeight(const TovikTextField& field, double width) const;
    double inner() const;
    double half() const;
    double fieldsTop() const;
    double rowTop() const;
    double splitTop() const;
    double splitControlTop() const;
    double switchTop() const;
    double noteTop() const;
    double contentHeight(double width) const;
    void place();

    EnvelopeFormViewModel& _model;
    QPointer<TovikTextField> _title;
    QPointer<TovikTextField> _number;
    QPointer<TovikTextField> _total;
    QPointer<TextLabel> _limit;
    QPointer<EnvelopeSplitControl> _split;
    QPointer<TovikSwitch> _sender;
    EnvelopeFormHeader _header;
    double _viewHeight = 0;
    bool _flying = false;
};

} // namespace tovik
