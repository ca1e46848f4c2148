#pragma once

#include "app/pages/envelopes/envelope_results_view_model.h"
#include "app/widgets/avatar.h"
#include "app/widgets/text_block.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace tovik {

// The header block and the rows, painted; the rows' avatars are child widgets.
class EnvelopeResultsList final : public QWidget {
public:
    // The list's side margins, which the dialog's bar lines up with.
    static constexpr double kPadX = 14;

    explicit EnvelopeResultsList(EnvelopeResultsViewModel& model);

    void refresh();

    const std::vector<EnvelopeResultRow>& rows() const { return _rows; }
    QString summary() const { return _summary.text(); }
    QString tag() const { return _tag.text(); }

    double headerHeight() const;
    double rowHeight() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }

protected:
    void resizeEvent(QResizeEvent*) override { placeAvatars(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF tagRect() const;
    double textWidth() const;
    void placeAvatars();

    EnvelopeResultsViewModel& _model;
    std::optional<Envelope> _envelope;
    std::vector<EnvelopeResultRow> _rows;
    std::vector<QPointer<TovikAvatar>> _avatars;
    TextBlock _title;
    TextBlock _summary;
    TextBlock _tag;
};

} // namespace tovik
