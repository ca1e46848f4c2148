/*
 * Lays out and paints the row of attachment tiles and the pill that stands in for the composer.
 * The tile row places its tiles left to right from their size hints, while each tile paints its
 * own square and caption. The pill measures its text with one text block, so the height it asks of
 * a layout and the height it paints come from the same calculation. A language change measures the
 * pill again and moves its button, while a theme change only repaints it.
 */
#include "app/widgets/composer/media_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "app/widgets/buttons.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

constexpr double kNoticeSide = 12;
// Equals the narrow pill's least height with its margins: 2 * 20 + 2 * 8 = 56.
constexpr double kNoticeNarrowRow = 56;
constexpr double kNoticeTextPadding = 16;

} // namespace

MediaPanelTile::MediaPanelTile(IconGlyph icon, Phrase label, QWidget* parent)
    : Pressable(parent), _icon(icon), _label(std::move(label)) {
    // The same radius of 20 is used for the square in paintContent(), so change both together.
    setShape(RoundedRectBorder{20});
    setFill(fills::surface);
    setTooltip(_label);
    settingsChanged();
}

QString MediaPanelTile::label() const {
    return _label.in(l10n());
}

QSizeF MediaPanelTile::visualSizeHint() const {
    // As wide as the label when that is wider than the square.
    TextBlock caption(label(), designText().caption);
    // A caption 71.3 wide gives a tile 72 wide, and one 40 wide leaves it at 60. The height is 60
    // + 8 + one caption line.
    return {std::max(kSquare, std::ceil(caption.maxIntrinsicWidth())),
            kSquare + kLabelGap + designText().caption.lineHeight()};
}

void MediaPanelTile::paintContent(QPainter& painter, const QRectF& visual) {
    const Palette& p = designColors().palette();
    // Centred, so a label wider than the square sticks out equally on both sides.
    const QRectF square(visual.center().x() - kSquare / 2, visual.top(), kSquare, kSquare);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.brandSoft);
    painter.drawRoundedRect(square, 20, 20);
    icons().paint(painter, _icon, QRectF(square.center() - QPointF(12, 12), QSizeF(24, 24)),
                  p.onBrandSoft);
    TextBlock caption(label(), designText().caption);
    caption.setWrap(false);
    caption.setAlignment(Qt::AlignHCenter);
    // Never narrower than the caption: in a tight tile the text overhangs evenly instead of being
    // squeezed.
    const double width = std::max(visual.width(), caption.maxIntrinsicWidth());
    caption.paint(painter,
                  QRectF(visual.center().x() - width / 2, square.bottom() + kLabelGap, width,
                         caption.lineHeight()),
                  p.textPrimary);
}

InlineMediaPanel::InlineMediaPanel(std::function<void()> onAlbum, std::function<void()> onFile,
                                   std::function<void()> onEnvelope, QWidget* parent)
    : QWidget(parent) {
    const auto add = [this](IconGlyph icon, Phrase label, std::function<void()> onTap) {
        // The panel is the Qt parent and so deletes the tile; _tiles only watches it.
        auto* tile = new MediaPanelTile(icon, std::move(label), this);
        tile->setOnTap(std::move(onTap));
        _tiles.emplace_back(tile);
    };
    add(DesignIcons::photo, Phrase(&AppLocalizations::mediaAlbum), std::move(onAlbum));
    add(DesignIcons::file, Phrase(&AppLocalizations::mediaFile), std::move(onFile));
    // An empty callback leaves the tile out altogether, so tiles() then has two entries instead of
    // three.
    if (onEnvelope) {
        add(DesignIcons::redEnvelope, Phrase(&AppLocalizations::mediaRedEnvelope),
            std::move(onEnvelope));
    }
}

QSize InlineMediaPanel::sizeHint() const {
    const double tile =
        MediaPanelTile::kSquare + MediaPanelTile::kLabelGap + designText().caption.lineHeight();
    // Three tiles give 2 * 20 + 3 * (60 + 20) = 280, two give 200; a gap is counted after the last
    // tile too.
    return {static_cast<int>(2 * kMargin + _tiles.size() * (MediaPanelTile::kSquare + kGap)),
            static_cast<int>(std::ceil(2 * kMargin + tile))};
}

void InlineMediaPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    double left = kMargin;
    for (const auto& tile : _tiles) {
        const QSize size = tile->sizeHint();
        tile->setGeometry(static_cast<int>(left), static_cast<int>(kMargin), size.width(),
                          size.height());
        // Advances by the tile's real width: tiles 60 wide start at 20, 100 and 180.
        left += size.width() + kGap;
    }
}

ComposerNotice::ComposerNotice(Phrase text, std::optional<Action> action, bool wide,
                               QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _wide(wide) {
    _block.setStyle(designText().body);
    if (action) {
        _button = new TextLinkButton(action->label, this);
        _button->setOnTap(std::move(action->onTap));
    }
    auto& bag = vexo::lifetimeOf(*this);
    // New text changes the button's size but not necessarily the notice's, and then Qt sends no
    // resize event. So the layout is told to ask again and resizeEvent() is called directly, with
    // null, to place the button.
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        updateGeometry();
                                        resizeEvent(nullptr);
                                        update();
                                    }),
                    bag);
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), bag);
}

ComposerNotice::~ComposerNotice() {
    // The language and theme callbacks use this object, so their subscriptions end while its
    // members still exist.
    vexo::lifetimeOf(*this).dispose();
}

// The mode changes the margin, the pill radius and the least height, so both a new layout and a
// repaint are needed.
void ComposerNotice::setWide(bool wide) {
    _wide = wide;
    updateGeometry();
    update();
}

// At 320 wide the text gets 320 - 24 - 32 = 264; a button 70 wide takes 78 of that and leaves 186.
// The floor of 40 keeps the width positive in a very narrow widget.
double ComposerNotice::textWidth(double width) const {
    double room = width - 2 * kNoticeSide - 2 * kNoticeTextPadding;
    if (_button) {
        room -= _button->sizeHint().width() + 8;
    }
    return std::max(40.0, room);
}

// Sets the current text each time, so a changed language is measured correctly; this is why _block
// is mutable. A narrow pill with text 44 high is 64 high, and one with text 15 high stays at 40.
double ComposerNotice::pillHeightFor(double width) const {
    _block.setText(text());
    const double textHeight = _block.sizeFor(textWidth(width)).height();
    return std::max(2 * pillRadius(), textHeight + 2 * 10);
}

int ComposerNotice::heightForWidth(int width) const {
    const double least = _wide ? layout::wideBottomPanelHeight(1.0) : kNoticeNarrowRow;
    return static_cast<int>(std::ceil(std::max(least, pillHeightFor(width) + 2 * margin())));
}

QSize ComposerNotice::sizeHint() const {
    return {320, heightForWidth(320)};
}

void ComposerNotice::resizeEvent(QResizeEvent* event) {
    // Null comes from the language subscription, and the base class must not be given it.
    if (event) {
        QWidget::resizeEvent(event);
    }
    if (_button) {
        const QSize size = _button->sizeHint();
        // The button ends 12 + 8 = 20 from the right edge, half a text padding inside the pill.
        _button->setGeometry(
            static_cast<int>(width() - kNoticeSide - kNoticeTextPadding / 2 - size.width()),
            (height() - size.height()) / 2, size.width(), size.height());
    }
}

void ComposerNotice::paintEvent(QPaintEvent*) {
    const Palette& p = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pill fills a taller widget up to its margins, but is never lower than its text needs.
    const double pillHeight = std::max(pillHeightFor(width()), height() - 2 * margin());
    const QRectF pill(kNoticeSide, (height() - pillHeight) / 2, width() - 2 * kNoticeSide,
                      pillHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.fill);
    painter.drawRoundedRect(pill, pillRadius(), pillRadius());
    _block.setText(text());
    const double textWidthNow = textWidth(width());
    const double textHeight = _block.sizeFor(textWidthNow).height();
    _block.paint(painter,
                 QRectF(pill.left() + kNoticeTextPadding, pill.center().y() - textHeight / 2,
                        textWidthNow, textHeight),
                 p.textSecondary);
}

} // namespace tovik
