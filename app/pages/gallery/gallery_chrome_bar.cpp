/*
 * Draws and drives one of the gallery's two overlay bars as a single widget that paints its
 * controls itself instead of holding child buttons. The rect methods say where each control sits,
 * and painting, hit testing and the reader spots all go by them. The setters store new content and
 * then run place(), which derives the geometry from the shell's insets and chrome motion, decides
 * whether the bar takes the mouse and positions the spots. Shift and opacity are read from the
 * shell at that moment, so place() has to run again for the bar to follow a change in them.
 */
#include "app/pages/gallery/gallery_chrome_bar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/gallery/gallery_glass.h"
#include "vexo/src/media/reader_node.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovik {
namespace {

constexpr double kBarSide = 24;
constexpr double kControl = 44;
constexpr double kPillMinWidth = 150;
constexpr double kPillPadding = 14;
constexpr double kIconSize = 20;
constexpr double kCaptionMaxHeight = 100;
// A caption measuring over 100 is cut to a box of 80: one of 90 is shown whole, while one of 130
// gets 80 and can scroll by 50.
constexpr double kCaptionClipHeight = 80;
// Above and below the footer's Edit button; its icon is larger than the top bar's.
constexpr double kEditRowPadding = 4;
constexpr double kEditIconSize = 22;

} // namespace

GalleryChromeBar::GalleryChromeBar(Edge edge, GalleryShell& shell, QWidget* parent)
    : QWidget(parent), _edge(edge), _shell(shell) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Each painted control has a spot in the order Tab walks them; names are worded when read.
    const auto spot = [this](std::function<QString()> name, std::function<void()> press) {
        // Without a press action the spot is static text, which is how the pill is read out
        // without passing for a button.
        auto* made =
            new vexo::ReaderSpot({.role = press ? QAccessible::Button : QAccessible::StaticText,
                                  .name = std::move(name),
                                  .press = std::move(press)},
                                 this);
        // Starts hidden; place() decides later whether it gets a rectangle.
        made->hide();
        return made;
    };
    if (_edge == Edge::top) {
        _backSpot = spot([] { return l10n().back(); }, [this] { _shell.dismiss(); });
        _pillSpot = spot(
            [this] {
                // The name is worded when it is read, and the bar may have no content by then.
                if (!_top) {
                    return QString();
                }
                return _top->subtitle.isEmpty()
                           ? _top->title
                           : _top->title + QStringLiteral(", ") + _top->subtitle;
            },
            nullptr);
        _moreSpot = spot([] { return l10n().galleryMoreAction(); },
                         [this] {
                             if (_top && _top->more) {
                                 // Runs a copy: the action may replace the top bar, which would
                                 // destroy the stored function in the middle of its own call.
                                 const auto more = _top->more;
                                 more();
                             }
                         });
    } else {
        _editSpot = spot([] { return l10n().galleryEditAction(); },
                         [this] {
                             // Checked at press time, since the footer can change after the spot
                             // is made.
                             if (hasEdit()) {
                                 const auto edit = _footer->edit;
                                 edit();
                             }
                         });
    }
}

void GalleryChromeBar::setTopBar(std::optional<GalleryTopBar> bar) {
    _top = std::move(bar);
    // place() expects the size of the whole gallery, which is the parent's; the bar's own size
    // serves only when it has no parent.
    place(parentWidget() ? parentWidget()->size() : size());
    update();
}

void GalleryChromeBar::setFooter(std::optional<GalleryFooter> footer) {
    // A new footer starts at the top of its caption; without this the scroll of the previous item
    // would carry over.
    _captionScroll = 0;
    _footer = std::move(footer);
    place(parentWidget() ? parentWidget()->size() : size());
    update();
}

// The two fades multiply, so chrome at 0.5 during a flight at 0.5 gives 0.25.
double GalleryChromeBar::opacity() const {
    const double flight = _shell.flightOpacity();
    return _shell.chromeMotion().opacity(_shell.dragOffset().value()) * flight;
}

QRectF GalleryChromeBar::backRect() const {
    return {kBarSide, 0, kControl, kControl};
}

QRectF GalleryChromeBar::moreRect() const {
    return {width() - kBarSide - kControl, 0, kControl, kControl};
}

// Sizes the pill to the wider of its two lines plus padding, but at least 150 and at most the room
// between the buttons. In a bar 400 wide the room is 400 - 136 - 16 = 248: text of 100 gives 150,
// text of 200 gives 228 and text of 300 is held to 248.
QRectF GalleryChromeBar::pillRect() const {
    if (!_top) {
        return {};
    }
    const QFontMetricsF title(designText().galleryTitle.font());
    const QFontMetricsF subtitle(designText().gallerySubtitle.font());
    const double text =
        std::max(title.horizontalAdvance(_top->title), subtitle.horizontalAdvance(_top->subtitle));
    const double left = kBarSide + kControl;
    // The 16 leaves a gap of 8 to Back and to More when the pill is at its widest.
    const double room = std::max(0.0, width() - 2 * left - 16);
    const double w = std::min(room, std::max(kPillMinWidth, text + 2 * kPillPadding));
    return {(width() - w) / 2, 0, w, kControl};
}

// The footer's height is its margins, caption box, Edit row and bottom inset. With Edit alone and
// no inset that is 12 + 0 + 52 + 12 = 76. An empty footer gives 0, which place() takes as a bar
// that accepts no clicks.
double GalleryChromeBar::barHeight(double width) const {
    if (_edge == Edge::top) {
        return kControl;
    }
    if (!hasCaption() && !hasEdit()) {
        return 0;
    }
    const double row = hasEdit() ? kEditRowPadding + kControl + kEditRowPadding : 0;
    // The inset is part of the bar, so the shade painted behind the controls runs on to the
    // gallery's bottom edge.
    return 12 + captionBoxHeight(width) + row + 12 + _shell.chrome().insets().bottom();
}

bool GalleryChromeBar::hasCaption() const {
    return _footer && _footer->caption && !_footer->caption->isEmpty();
}

bool GalleryChromeBar::hasEdit() const {
    return _footer && bool(_footer->edit);
}

double GalleryChromeBar::captionBoxHeight(double width) const {
    if (!hasCaption()) {
        return 0;
    }
    const double caption = captionHeight(width);
    return caption > kCaptionMaxHeight ? kCaptionClipHeight : caption;
}

QRectF GalleryChromeBar::editRect() const {
    if (_edge != Edge::bottom || !hasEdit()) {
        return {};
    }
    // The 12 is the same top margin that barHeight() counts and paintEvent() gives the caption;
    // the three have to change together.
    return {(width() - kControl) / 2, 12 + captionBoxHeight(width()) + kEditRowPadding, kControl,
            kControl};
}

// Call only when hasCaption() holds, as it dereferences the footer and its caption. The 32 taken
// off the width is the margin of 16 on either side in paintEvent(), so the text wraps here as it
// does when drawn. The huge height lets any number of lines be measured.
double GalleryChromeBar::captionHeight(double width) const {
    const QFontMetricsF metrics(designText().galleryCaption.font());
    return metrics
        .boundingRect(QRectF(0, 0, std::max(1.0, width - 32), 1e6), Qt::TextWordWrap,
                      *_footer->caption)
        .height();
}

// A caption taller than its box scrolls inside it; a shorter one does not move.
double GalleryChromeBar::captionScrollRange() const {
    if (_edge != Edge::bottom || !hasCaption()) {
        return 0;
    }
    const double caption = captionHeight(width());
    return caption > kCaptionMaxHeight ? caption - kCaptionClipHeight : 0;
}

void GalleryChromeBar::wheelEvent(QWheelEvent* event) {
    const double range = captionScrollRange();
    // An ignored wheel event goes on to the parent widget, so Ctrl with the wheel, or a wheel over
    // a caption that fits, is left to the gallery.
    if (range <= 0 || event->modifiers().testFlag(Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // A wheel notch reports an angle of 120 and moves the text by 40 pixels; a device that reports
    // pixels is followed exactly.
    const double step = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * 40
                                                     : double(event->pixelDelta().y());
    // A positive delta means scrolling up, back towards the caption's start, hence the
    // subtraction.
    _captionScroll = std::clamp(_captionScroll - step, 0.0, range);
    update();
    event->accept();
}

void GalleryChromeBar::place(QSize size) {
    const QMarginsF& insets = _shell.chrome().insets();
    const double h = barHeight(size.width());
    QRect geometry;
    if (_edge == Edge::top) {
        // The shifts push each bar towards its own edge: the top one up, the bottom one down.
        const double y = insets.top() - _shell.chromeMotion().topShift();
        geometry = QRect(0, static_cast<int>(std::lround(y)), size.width(), static_cast<int>(h));
    } else {
        const double y = size.height() - h + _shell.chromeMotion().bottomShift();
        // The height is rounded up so the bar still reaches the bottom edge. In a gallery 800 high
        // with h at 76.4 and no shift, the top is 724 and the height 77.
        geometry = QRect(0, static_cast<int>(std::lround(y)), size.width(),
                         static_cast<int>(std::ceil(h)));
    }
    if (geometry != this->geometry()) {
        setGeometry(geometry);
    }
    // While the bar is too faded or has nothing to offer, Qt hands its mouse events to the widget
    // beneath.
    const bool takes = chromeTakesTaps(opacity()) && (_edge == Edge::top ? bool(_top) : h > 0);
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
    // The controls are there for the keyboard and the reader while the bars are shown or
    // showing; hidden bars offer nothing to either.
    const bool shown = _shell.chrome().visible();
    // An empty rectangle stands for a control that is not on offer.
    const auto at = [shown](bool present, const QRectF& rect) {
        return shown && present ? rect : QRectF();
    };
    // Each edge makes only its own spots, so some of these pointers are null in either bar.
    vexo::placeSpot(_backSpot, at(bool(_top), backRect()));
    vexo::placeSpot(_pillSpot, at(bool(_top), pillRect()));
    vexo::placeSpot(_moreSpot, at(_top && _top->more, moreRect()));
    vexo::placeSpot(_editSpot, at(hasEdit(), editRect()));
    update();
}

// A radius of half the height turns the square buttons into circles and gives the pill round ends.
void GalleryChromeBar::paintGlass(QPainter& painter, const QRectF& rect) const {
    paintGalleryGlass(painter, *this, _shell, rect, rect.height() / 2);
}

void GalleryChromeBar::paintEvent(QPaintEvent*) {
    const double alpha = opacity();
    if (alpha <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    const Palette& palette = designColors().palette();
    if (_edge == Edge::top) {
        if (!_top) {
            return;
        }
        const auto icon = [&](IconGlyph glyph, const QRectF& button) {
            paintGlass(painter, button);
            const QRectF box(button.center() - QPointF(kIconSize / 2, kIconSize / 2),
                             QSizeF(kIconSize, kIconSize));
            icons().paint(painter, glyph, box, palette.onMedia);
        };
        icon(DesignIcons::back, backRect());
        if (_top->more) {
            icon(DesignIcons::more, moreRect());
        }
        const QRectF pill = pillRect();
        paintGlass(painter, pill);
        const QFont titleFont = designText().galleryTitle.font();
        const QFont subtitleFont = designText().gallerySubtitle.font();
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double subtitleHeight =
            _top->subtitle.isEmpty() ? 0 : QFontMetricsF(subtitleFont).height() + 2;
        // Centres both lines as one block, the 2 being the gap between them. With a title of 20
        // and a subtitle of 14 in the pill of 44, the title starts at 4 and the subtitle at 26.
        const double top = pill.top() + (pill.height() - titleHeight - subtitleHeight) / 2;
        const QRectF text = pill.adjusted(kPillPadding, 0, -kPillPadding, 0);
        painter.setFont(titleFont);
        painter.setPen(palette.onMedia);
        painter.drawText(
            QRectF(text.left(), top, text.width(), titleHeight), Qt::AlignCenter,
            QFontMetricsF(titleFont).elidedText(_top->title, Qt::ElideRight, text.width()));
        if (!_top->subtitle.isEmpty()) {
            painter.setFont(subtitleFont);
            painter.setPen(withOpacity(palette.onMedia, 0.5));
            painter.drawText(
                QRectF(text.left(), top + titleHeight + 2, text.width(), subtitleHeight - 2),
                Qt::AlignCenter, _top->subtitle);
        }
        return;
    }
    if (!hasCaption() && !hasEdit()) {
        return;
    }
    // Fades from clear at the top to the scrim at the bottom, so the footer has no hard upper edge
    // over the photo.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, palette.mediaScrim);
    painter.fillRect(rect(), shade);
    if (hasEdit()) {
        const QRectF button = editRect();
        const QRectF box(button.center() - QPointF(kEditIconSize / 2, kEditIconSize / 2),
                         QSizeF(kEditIconSize, kEditIconSize));
        icons().paint(painter, DesignIcons::edit, box,
                      _editPressed ? withOpacity(palette.onMedia, 120.0 / 255) : palette.onMedia);
    }
    if (!hasCaption()) {
        return;
    }
    painter.setFont(designText().galleryCaption.font());
    painter.setPen(palette.onMedia);
    const QRectF text(16, 12, width() - 32, captionBoxHeight(width()));
    painter.setClipRect(text);
    // Limited again here because a wider bar wraps the caption into fewer lines, and the stored
    // scroll may then exceed the new range.
    const double scroll = std::min(_captionScroll, captionScrollRange());
    // The text is drawn from above the box by the scrolled distance and the clip hides what falls
    // outside it. The extra height keeps the lower lines within the layout rectangle.
    painter.drawText(text.adjusted(0, -scroll, 0, 1e6),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *_footer->caption);
}

void GalleryChromeBar::mousePressEvent(QMouseEvent* event) {
    // The bars take their clicks: a click on the pill does nothing and never reaches the photo.
    event->accept();
    // In the top bar editRect() is empty and contains no point, so a press there never arms Edit.
    if (event->button() == Qt::LeftButton && editRect().contains(event->position())) {
        _editPressed = true;
        update();
    }
}

void GalleryChromeBar::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The press is cleared wherever the release lands, so dragging off the button and letting go
    // cancels the edit.
    if (std::exchange(_editPressed, false)) {
        update();
        if (editRect().contains(event->position()) && hasEdit()) {
            const auto edit = _footer->edit;
            edit();
        }
        return;
    }
    if (_edge != Edge::top || !_top || event->button() != Qt::LeftButton) {
        return;
    }
    if (backRect().contains(event->position())) {
        _shell.dismiss();
    } else if (_top->more && moreRect().contains(event->position())) {
        const auto more = _top->more;
        more();
    }
}

} // namespace tovik
