/*
 * Paints the results of one envelope: a header with title, summary and an optional tag, then a row
 * with avatar, label and amount for each result. refresh() copies the envelope and rows from the
 * model, and measuring and painting work from those copies. The avatars are child widgets laid
 * over the painted rows, so headerHeight() and rowHeight() serve the painter, the size hint and
 * placeAvatars() alike. A change to the header's spacing has to be made in both headerHeight() and
 * paintEvent().
 */
#include "app/pages/envelopes/envelope_results_list.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_export.h"
#include "app/pages/envelopes/envelope_results_page.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kResultsRowPadY = 12;
constexpr double kResultsAvatar = 40;
constexpr double kResultsGap = 12;

} // namespace

EnvelopeResultsList::EnvelopeResultsList(EnvelopeResultsViewModel& model) : _model(model) {
    _title.setStyle(designText().headline);
    _title.setMaxLines(2);
    _summary.setStyle(designText().footnote);
    _summary.setMaxLines(1);
    _tag.setStyle(designText().envelopeTag);
    _tag.setMaxLines(1);
}

void EnvelopeResultsList::refresh() {
    const AppLocalizations& texts = l10n();
    _envelope = _model.envelope();
    _rows = _model.rows(texts);
    _title.setText(_envelope ? _envelope->title() : QString());
    _summary.setText(_envelope ? envelopeResultsSummary(*_envelope, texts) : QString());
    _tag.setText(_envelope && _envelope->allClaimed() ? texts.envelopeAllClaimedTag() : QString());
    // One avatar per row, made again when the rows change.
    for (auto& avatar : _avatars) {
        // The guarded pointer is null if the avatar is already gone, and deleting null does
        // nothing.
        delete avatar.data();
    }
    _avatars.clear();
    for (const EnvelopeResultRow& row : _rows) {
        TovikAvatar::Settings settings;
        settings.side = kResultsAvatar;
        settings.name = row.label;
        settings.uid = row.uid;
        settings.brandMark = row.avatar.bot;
        settings.image = remoteImageOf(row.avatar.picture);
        auto* avatar = new TovikAvatar(settings, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        avatar->show();
        _avatars.push_back(avatar);
    }
    // Must follow the new texts: the tag's width decides how the title wraps, and the title's
    // height where the first row starts.
    placeAvatars();
    // The number of rows changes the size hint, so the surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

double EnvelopeResultsList::headerHeight() const {
    if (!_envelope) {
        return 0;
    }
    // 16 above, the title on one or two lines, 4, the summary, 16 below and 1 for the divider. A
    // title of 24 and a summary of 16 make 77.
    return 16 + _title.sizeFor(textWidth()).height() + 4 + _summary.lineHeight() + 16 + 1;
}

double EnvelopeResultsList::rowHeight() const {
    // The taller of avatar and label between two paddings, plus the divider: 24 + 40 + 1 = 65
    // while the label's line is no higher than 40.
    return kResultsRowPadY * 2 + std::max(kResultsAvatar, designText().envelopeTitle.lineHeight()) +
           1;
}

QSize EnvelopeResultsList::sizeHint() const {
    // Rounded up so that the last divider is not cut off: a header of 77.5 and three rows of 65
    // give 273.
    return {static_cast<int>(EnvelopeResultsScreen::kWidth),
            static_cast<int>(std::ceil(headerHeight() + rowHeight() * _rows.size()))};
}

void EnvelopeResultsList::paintEvent(QPaintEvent*) {
    if (!_envelope) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    // This local hides width(), which is why the full width is written this->width() below.
    const double width = textWidth();
    double top = 16;
    const double titleHeight = _title.sizeFor(width).height();
    _title.paint(painter, QRectF(kPadX, top, width, titleHeight), colors.textPrimary);
    top += titleHeight + 4;
    _summary.paint(painter, QRectF(kPadX, top, width, _summary.lineHeight()), colors.textSecondary);
    if (!_tag.text().isEmpty()) {
        const QRectF pill = tagRect();
        QPainterPath shape;
        shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.fillPath(shape, colors.fill);
        // Takes off the padding of 12 and 4 a side that tagRect() added around the text.
        _tag.paint(painter, pill.adjusted(12, 4, -12, -4), colors.textSecondary);
    }
    const double headerBottom = headerHeight();
    // The divider is the last pixel of the header's height, so the first row starts right below
    // it.
    painter.fillRect(QRectF(0, headerBottom - 1, this->width(), 1), colors.divider);
    TextBlock label;
    label.setStyle(designText().envelopeTitle);
    label.setMaxLines(1);
    TextBlock amount;
    amount.setStyle(designText().envelopeShare);
    amount.setMaxLines(1);
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const double rowTop = headerBottom + rowHeight() * static_cast<double>(i);
        amount.setText(formatCents(_rows[i].amount));
        // The amount is measured first and the label gets the rest. In a list 360 wide with an
        // amount of 61, the label runs from 66 for 346 - 61 - 12 - 66 = 207.
        const double amountWidth = amount.maxIntrinsicWidth() + 1;
        const double left = kPadX + kResultsAvatar + kResultsGap;
        const double right = this->width() - kPadX;
        // The divider is left out of the centring: in a row of 65 the centre lies 32 down, which
        // is also the avatar's centre, 12 + 20.
        const double centre = rowTop + (rowHeight() - 1) / 2;
        amount.paint(painter,
                     QRectF(right - amountWidth, centre - amount.lineHeight() / 2, amountWidth,
                            amount.lineHeight()),
                     colors.textPrimary);
        label.setText(_rows[i].label);
        label.setWrap(false);
        label.paint(painter,
                    QRectF(left, centre - label.lineHeight() / 2,
                           std::max(1.0, right - amountWidth - kResultsGap - left),
                           label.lineHeight()),
                    colors.textPrimary);
        painter.fillRect(QRectF(0, rowTop + rowHeight() - 1, this->width(), 1), colors.divider);
    }
}

QRectF EnvelopeResultsList::tagRect() const {
    const double w = _tag.maxIntrinsicWidth() + 24 + 1;
    const double h = _tag.lineHeight() + 8;
    // Set against the right margin and centred over the whole header, not on the title's line.
    return {this->width() - kPadX - w, (headerHeight() - h) / 2, w, h};
}

double EnvelopeResultsList::textWidth() const {
    // Keeps the title and summary clear of the pill: a tag text of 50 takes 50 + 24 + 12 = 86,
    // which leaves 246 of a width of 360. Without a tag nothing is set aside.
    const double tag = _tag.text().isEmpty() ? 0 : _tag.maxIntrinsicWidth() + 24 + kResultsGap;
    // A width of 0 falls back to the screen's own width, and the result never drops below 1.
    return std::max(1.0, (width() > 0 ? width() : EnvelopeResultsScreen::kWidth) - 2 * kPadX - tag);
}

// Also runs on each resize, since a new width can wrap the title differently and shift the rows.
void EnvelopeResultsList::placeAvatars() {
    const double headerBottom = headerHeight();
    for (std::size_t i = 0; i < _avatars.size(); ++i) {
        // The same formula as in paintEvent(), or avatars and labels would drift apart. With a
        // header of 77 and rows of 65, the second avatar's top is 77 + 65 + 12 = 154.
        const double rowTop = headerBottom + rowHeight() * static_cast<double>(i);
        _avatars[i]->setGeometry(
            static_cast<int>(kPadX), static_cast<int>(rowTop + kResultsRowPadY),
            static_cast<int>(kResultsAvatar), static_cast<int>(kResultsAvatar));
    }
}

} // namespace tovik
