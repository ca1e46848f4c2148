/*
 * Shows what the composer is editing or replying to, in two strips that hold no state of their own
 * beyond a decoded thumbnail or a child view. Both subscribe to the controller's values and
 * rebuild that part in `refresh`; their close buttons only clear the controller, and the strip
 * follows through its subscription. The edit strip paints its content itself, while the reply
 * strip lays out a child widget. The helpers at the top keep the measures of both alike.
 */
#include "app/widgets/composer/composer_strips.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/design/theme_controller.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/message/message_reply_pill.h"
#include "app/widgets/text_block.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QPainterPath>

namespace tovik {

namespace {

constexpr double kComposerStripSide = 12;
constexpr double kComposerStripBar = 3;
constexpr double kComposerStripThumb = 28;
constexpr double kComposerStripClose = 36;

// Replaces breaks one for one, so two line breaks in a row leave two spaces.
QString composerOneLine(QString text) {
    for (QChar& c : text) {
        if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = u' ';
        }
    }
    return text;
}

IconGlyph composerEditGlyph(EditingMediaKind kind) {
    switch (kind) {
    case EditingMediaKind::image:
        return DesignIcons::photo;
    case EditingMediaKind::video:
        return DesignIcons::video;
    case EditingMediaKind::voice:
        return DesignIcons::soundOn;
    case EditingMediaKind::file:
        return DesignIcons::file;
    }
    // Reached by a value outside the named kinds, which is shown as a file.
    return DesignIcons::file;
}

void paintComposerStripBar(QPainter& painter, double height) {
    // Centred vertically: in a strip 44 high the bar runs from 8 to 36.
    const QRectF bar(kComposerStripSide, (height - kComposerStripThumb) / 2, kComposerStripBar,
                     kComposerStripThumb);
    painter.setPen(Qt::NoPen);
    painter.setBrush(designColors().palette().brand);
    painter.drawRoundedRect(bar, kComposerStripBar / 2, kComposerStripBar / 2);
}

// Keeps half the side margin to the right of the button: in a strip 300 wide and 44 high it lands
// at x 258, y 4.
void placeComposerStripClose(QWidget& strip, QWidget& close) {
    close.setGeometry(
        static_cast<int>(strip.width() - kComposerStripSide / 2 - kComposerStripClose),
        static_cast<int>((strip.height() - kComposerStripClose) / 2),
        static_cast<int>(kComposerStripClose), static_cast<int>(kComposerStripClose));
}

} // namespace

QString composerEditLabel(const std::optional<EditingMedia>& media, const QString& editedText) {
    const QString text = composerOneLine(editedText);
    // Without media the text stands alone, even when empty; with media and no text the separator
    // is left out.
    if (!media) {
        return text;
    }
    if (text.isEmpty()) {
        return media->label;
    }
    return media->label + QStringLiteral(" · ") + text;
}

ComposerEditStrip::ComposerEditStrip(ComposerTextController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    _close = new ComposerGlyphButton(DesignIcons::close, Phrase(&AppLocalizations::closeAction),
                                     kComposerStripClose, 20, this);
    // Passes the colour function, not a colour, so the button looks it up again at each paint.
    _close->setGlyphColor(&themeColor::textSecondary);
    _close->setOnTap([this] { _controller.clearEditing(); });
    auto& bag = vexo::lifetimeOf(*this);
    // Text and media are separate values, and the label draws on both, so a change of either
    // refreshes the strip.
    vexo::disposeBy(vexo::subscribe(_controller.editing, [this] { refresh(); }), bag);
    vexo::disposeBy(vexo::subscribe(_controller.editingMedia, [this] { refresh(); }), bag);
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), bag);
    refresh();
}

ComposerEditStrip::~ComposerEditStrip() {
    // Ends the subscriptions, whose callbacks hold `this`, before the members are destroyed.
    vexo::lifetimeOf(*this).dispose();
}

QString ComposerEditStrip::label() const {
    return composerEditLabel(_controller.editingMedia.value(),
                             _controller.editing.value().value_or(QString()));
}

QSize ComposerEditStrip::sizeHint() const {
    return {200, kHeight};
}

void ComposerEditStrip::refresh() {
    // Cleared first, so that media without a thumbnail does not keep the previous picture.
    // Decoding happens here, once per refresh rather than per paint; bytes that cannot be decoded
    // leave a null image, and painting falls back to the glyph of the kind.
    _thumbnail = QImage();
    const auto& media = _controller.editingMedia.value();
    if (media && media->thumbnail && !media->thumbnail->isEmpty()) {
        _thumbnail = QImage::fromData(*media->thumbnail);
    }
    update();
}

void ComposerEditStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeComposerStripClose(*this, *_close);
}

void ComposerEditStrip::paintEvent(QPaintEvent*) {
    const Palette& p = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintComposerStripBar(painter, height());
    // Starts at 12 + 3 + 8 = 23 and ends at 51; the label begins 10 further on.
    const QRectF thumb(kComposerStripSide + kComposerStripBar + 8,
                       (height() - kComposerStripThumb) / 2, kComposerStripThumb,
                       kComposerStripThumb);
    const auto& media = _controller.editingMedia.value();
    if (!media) {
        icons().paint(painter, DesignIcons::edit, thumb.adjusted(3, 3, -3, -3), p.brand);
    } else if (!_thumbnail.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(thumb, 4, 4);
        // Saved and restored around the picture, so the rounded clip does not cut the label
        // painted later.
        painter.save();
        painter.setClipPath(clip);
        // Scaled in device pixels to cover the square, then cropped in the middle. At a ratio of 2
        // the square needs 56 pixels: a 200 x 100 picture becomes 112 x 56, and the crop starts at
        // x 28.
        const QImage scaled =
            _thumbnail.scaled(thumb.size().toSize() * devicePixelRatioF(),
                              Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRectF source((scaled.width() - thumb.width() * devicePixelRatioF()) / 2,
                            (scaled.height() - thumb.height() * devicePixelRatioF()) / 2,
                            thumb.width() * devicePixelRatioF(),
                            thumb.height() * devicePixelRatioF());
        painter.drawImage(thumb, scaled, source);
        painter.restore();
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.brandSoft);
        painter.drawRoundedRect(thumb, 4, 4);
        icons().paint(painter, composerEditGlyph(media->kind), thumb.adjusted(6, 6, -6, -6),
                      p.onBrandSoft);
    }
    TextBlock text(label(), designText().subhead);
    text.setMaxLines(1);
    text.setWrap(false);
    const double left = thumb.right() + 10;
    // Stops 4 short of the close button: a strip 300 wide ends the label at 254, leaving 193 for
    // the text.
    const double right = width() - kComposerStripSide / 2 - kComposerStripClose - 4;
    const QFontMetricsF metrics(text.font());
    // Shortened with the text's own font, so the measured width is the one that gets painted.
    const QString elided = metrics.elidedText(text.text(), Qt::ElideRight, right - left);
    text.setText(elided);
    const double lineHeight = text.lineHeight();
    text.paint(painter, QRectF(left, (height() - lineHeight) / 2, right - left, lineHeight),
               p.textSecondary);
}

ComposerReplyStrip::ComposerReplyStrip(ComposerTextController& controller, ViewFactory factory,
                                       QWidget* parent)
    : QWidget(parent), _controller(controller), _factory(std::move(factory)) {
    _close = new ComposerGlyphButton(DesignIcons::close, Phrase(&AppLocalizations::closeAction),
                                     kComposerStripClose, 20, this);
    _close->setGlyphColor(&themeColor::textSecondary);
    _close->setOnTap([this] { _controller.clearReply(); });
    auto& bag = vexo::lifetimeOf(*this);
    vexo::disposeBy(vexo::subscribe(_controller.reply, [this] { refresh(); }), bag);
    vexo::disposeBy(vexo::subscribe(theme(), [this] { update(); }), bag);
    refresh();
}

ComposerReplyStrip::~ComposerReplyStrip() {
    vexo::lifetimeOf(*this).dispose();
}

QSize ComposerReplyStrip::sizeHint() const {
    return {200, kHeight};
}

void ComposerReplyStrip::refresh() {
    // Deleting the view also nulls the `QPointer`, so `replyView()` answers null once the reply is
    // gone. Deleting null on the first run does nothing.
    delete _view;
    const auto& reply = _controller.reply.value();
    if (reply) {
        // A factory must return a widget, since it is used unchecked below, and should parent it
        // to this strip; the strip deletes it at the next refresh.
        _view = _factory ? _factory(*reply, this)
                         : new MessageReplyView(*reply, false, std::nullopt, {}, this);
        // A child added to a parent that is already visible stays hidden until shown.
        _view->show();
        // Reuses the layout code for the new view, as no resize event comes when the strip's size
        // stays the same.
        resizeEvent(nullptr);
    }
    update();
}

void ComposerReplyStrip::resizeEvent(QResizeEvent* event) {
    // Null when called from `refresh`; the base class is then left out, as there is no event to
    // pass on.
    if (event) {
        QWidget::resizeEvent(event);
    }
    placeComposerStripClose(*this, *_close);
    if (_view) {
        const int left = static_cast<int>(kComposerStripSide);
        // Fills the space up to 4 before the close button: with the button at 258 the view is 242
        // wide, and in a strip 52 high it is 44 high.
        _view->setGeometry(left, 4, _close->x() - left - 4, height() - 8);
    }
}

} // namespace tovik
