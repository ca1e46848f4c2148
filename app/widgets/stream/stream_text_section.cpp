/*
 * Shows text sections as rounded cards in reusable row widgets. The views object turns a section
 * into a row, reusing the one it is offered if the type fits, and the row copies what it needs
 * from the section. Height and painting both go through cardWidth, so the measured wrapping
 * matches the drawn one.
 */
#include "app/widgets/stream/stream_text_section.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {
constexpr double kTextRowCornerRadius = 12;
} // namespace

StreamTextSection::StreamTextSection(std::int64_t timeMs, QString text,
                                     std::optional<std::int64_t> sender)
    : StreamSection(timeMs, kEstimate), _text(std::move(text)), _sender(sender) {}

bool StreamTextSection::sameRun(const StreamSection& other) const {
    // A section without a sender never joins a run, not even with another senderless one; sections
    // with different keys stay apart too.
    return _sender && other.run() == _sender && other.key() == key();
}

StreamTextRow::StreamTextRow(QWidget* parent) : QWidget(parent) {
    _text.setStyle(designText().body);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StreamTextRow::showSection(const StreamTextSection& section) {
    _text.setText(section.text());
    _runContinues = section.runState && section.runState->continues;
    setAccessibleName(section.text());
    update();
}

double StreamTextRow::cardWidth(double width) const {
    // The card shrinks to its text. At a width of 320 the limit is 296 and the text may take 272;
    // a text 100 wide then gives a card of 124. The clamps to zero keep very narrow rows from
    // yielding negative widths.
    const double limit = std::min(kMaxCardWidth, std::max(0.0, width - 2 * kMarginX));
    const double inner = std::max(0.0, limit - 2 * kPaddingX);
    return std::min(limit, _text.sizeFor(inner).width() + 2 * kPaddingX);
}

int StreamTextRow::heightForWidth(int width) const {
    // Wraps at the inner width of the final card, as the paint does. The sum is rounded up so that
    // a fractional text height is not cut off.
    const double inner = std::max(0.0, cardWidth(width) - 2 * kPaddingX);
    return static_cast<int>(std::ceil(_text.sizeFor(inner).height() + 2 * kPaddingY));
}

QSize StreamTextRow::sizeHint() const {
    const int width = static_cast<int>(kMaxCardWidth + 2 * kMarginX);
    return {width, heightForWidth(width)};
}

void StreamTextRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = designColors().palette();
    const QRectF card(kMarginX, 0, cardWidth(width()), height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(card, kTextRowCornerRadius, kTextRowCornerRadius);
    _text.paint(painter, card.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY),
                palette.textPrimary);
}

QWidget* StreamTextViews::build(StreamSection& section, QWidget* recycled) {
    const auto* text = dynamic_cast<const StreamTextSection*>(&section);
    if (!text) {
        return new QWidget; // not a text section: an empty row
    }
    // Null or a widget of another type gives null here, and a new row is made; the caller deals
    // with the unused one.
    auto* row = dynamic_cast<StreamTextRow*>(recycled);
    if (!row) {
        row = new StreamTextRow;
    }
    row->showSection(*text);
    return row;
}

} // namespace tovik
