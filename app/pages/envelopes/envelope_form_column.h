#pragma once

#include "app/pages/envelopes/envelope_form_view_model.h"

#include <QPointer>
#include <QWidget>

namespace tovik {

class EnvelopeSplitControl;
class TextLabel;
class TovikSwitch;
class TovikTextField;

// The scrolling part of the form: the emblem and the big title, then the fields on the sheet.
class EnvelopeFormColumn final : public QWidget {
public:
    // At most this wide, centred in a wider dialog.
    static constexpr double kMaxWidth = 480;
    // The emblem and the big title above the sheet, and the sheet's top corners.
    static constexpr double kHeader = 190;
    static constexpr double kSheetRadius = 24;

    explicit EnvelopeFormColumn(EnvelopeFormViewModel& model);

    TovikTextField& title() const;
    TovikTextField& number() const;
    TovikTextField& total() const;
    TovikSwitch& sender() const;
    QString limitText() const;
    void refresh();
    EnvelopeSplitControl& split() const;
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
};

} // namespace tovik
