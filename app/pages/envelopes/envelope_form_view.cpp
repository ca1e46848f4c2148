/*
 * Lays out and paints the envelope form: a fixed bar, a scrolling column of fields and a send bar
 * at the bottom. The view subscribes to the scroll position and the language but not to the model,
 * so a model change reaches the send button only through refresh(). Scrolling, resizing and
 * refreshing all end in followScroll(), which passes the header for the current offset to the
 * column and repaints the rest. While setFlight() holds a time, painting leaves out the emblem,
 * the sheet and the send bar, and paperPicture() gives the sheet and bar as one picture.
 */
#include "app/pages/envelopes/envelope_form_view.h"

#include "app/core/design/control_styles.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/core/design/palette.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/pages/envelopes/envelope_form_column.h"
#include "app/widgets/buttons.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_block.h"
#include "app/widgets/text_field.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <algorithm>

namespace tovik {
namespace {

constexpr double kFormBar = EnvelopeFormHeader::kBar;
constexpr double kFormWindowShare = 0.8;

// The bar's own title, one line in the headline style.
TextBlock barTitle() {
    TextBlock title(currentLanguage().texts().redEnvelope(), designText().envelopeHeadline);
    title.setMaxLines(1);
    return title;
}

} // namespace

// The emblem over the header and the bar's title, over the scrolling column and under the close
// button; it takes no pointer input.
class EnvelopeFormView::HeaderLayer final : public QWidget {
public:
    explicit HeaderLayer(EnvelopeFormView& view) : QWidget(&view), _view(view) {
        // The layer covers the bar and the whole header, so without this it would swallow clicks
        // meant for the column beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const EnvelopeFormHeader header = _view.header();
        const EnvelopeLooks looks = EnvelopeLooks::current();
        // While the card flies it stands in for the emblem.
        if (!_view.flying()) {
            // Drawn at its own size and scaled from its top-left corner into its box.
            constexpr double kWidth = EnvelopeFormHeader::kEmblemWidth;
            painter.save();
            painter.translate(header.emblem.topLeft());
            // The width alone gives the scale for both axes, so the emblem keeps its 178 to 250
            // proportion: a box half as wide as kEmblemWidth scales by 0.5 both ways.
            painter.scale(header.emblem.width() / kWidth, header.emblem.width() / kWidth);
            paintEnvelopeEmblem(painter, QRectF(0, 0, kWidth, kWidth / (178.0 / 250.0)),
                                looks.emblem);
            painter.restore();
        }
        if (header.barTitleOpacity > 0) {
            const TextBlock title = barTitle();
            // Set after the emblem is drawn, so that only the title fades.
            painter.setOpacity(header.barTitleOpacity);
            title.paint(painter,
                        QRectF(header.barTitleLeft, (kFormBar - title.lineHeight()) / 2,
                               title.maxIntrinsicWidth() + 1, title.lineHeight()),
                        looks.sealed.titleText);
        }
    }

private:
    EnvelopeFormView& _view;
};

EnvelopeFormView::EnvelopeFormView(EnvelopeFormViewModel& model, std::function<void()> onClose,
                                   QWidget* parent)
    : QWidget(parent), _model(model) {
    setObjectName(QStringLiteral("EnvelopeFormView"));
    // Created without a parent and handed to the scroll body. The mapTo() calls below need it to
    // be a descendant of this view.
    _column = new EnvelopeFormColumn(model);
    PageScrollBody::Settings scrolling;
    scrolling.maxWidth = static_cast<int>(EnvelopeFormColumn::kMaxWidth);
    scrolling.belowHeader = false;
    _scroll = new PageScrollBody(_column, scrolling, this);
    // The header stands on the form's own colour, painted behind the scroll view.
    _scroll->setAutoFillBackground(false);
    // The callback captures this, so the subscription is tied to the widget's lifetime.
    vexo::disposeBy(vexo::subscribe(_scroll->position(), [this] { followScroll(); }),
                    vexo::lifetimeOf(*this));
    // Sibling widgets stack in order of creation: the layer has to come after the scroll view and
    // before the close button.
    _headerLayer = new HeaderLayer(*this);
    auto* close = new CircleIconButton(DesignIcons::close, Phrase(&AppLocalizations::close), this);
    close->setCircleFill(CircleIconButtonFill::link);
    close->setIconColor([] { return EnvelopeLooks::current().sealed.titleText; });
    close->setFill(fills::inverse); // the hover tint would hide the light glyph on the red
    close->setOnTap(std::move(onClose));
    _close = close;
    _send = new EnvelopeButton(Phrase(&AppLocalizations::sendAction), this);
    _send->setOnTap([this] { _model.send(); });
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    // Comes last because it reads the scroll view and writes to the column, the send button and
    // the header layer, which must all exist by now.
    refresh();
}

EnvelopeFormView::~EnvelopeFormView() = default;

TovikTextField& EnvelopeFormView::titleField() const {
    return _column->title();
}
TovikTextField& EnvelopeFormView::numberField() const {
    return _column->number();
}
TovikTextField& EnvelopeFormView::totalField() const {
    return _column->total();
}
EnvelopeButton& EnvelopeFormView::sendButton() const {
    return *_send;
}
TovikSwitch& EnvelopeFormView::senderSwitch() const {
    return _column->sender();
}

// The column answers in its own coordinates; adding its origin as seen from the view gives the
// segment's present place.
QRectF EnvelopeFormView::segmentRect(bool lucky) const {
    return _column->segmentRect(lucky).translated(QPointF(_column->mapTo(this, QPoint(0, 0))));
}

QString EnvelopeFormView::limitText() const {
    return _column->limitText();
}

double EnvelopeFormView::scrollOffset() const {
    return _scroll->offset();
}

void EnvelopeFormView::setScrollOffset(double offset) {
    _scroll->setOffset(offset);
}

void EnvelopeFormView::refresh() {
    _column->refresh();
    // A running send keeps the button enabled whatever the fields hold; a tap in that time is
    // dropped by the model's send().
    _send->setEnabled(_model.valid() || _model.sending());
    _send->setBusy(_model.sending());
    followScroll();
}

// Worked out anew on each call from the offset, the width and the measured title, so nothing has
// to be invalidated when the language changes the title's length.
EnvelopeFormHeader EnvelopeFormView::header() const {
    return envelopeFormHeaderAt(_scroll->offset(), width(), barTitle().maxIntrinsicWidth());
}

// The column gets the header handed over, while the layer and this view call header() in their own
// paint events and so need only a repaint.
void EnvelopeFormView::followScroll() {
    _column->setHeader(header());
    _headerLayer->update();
    update();
}

void EnvelopeFormView::setFlight(std::optional<double> flightMs) {
    // Compared before the assignment, which would make both sides equal. Only the start and the
    // end of a flight switch the widgets over: a step from 0 to 16 ms stores the time and repaints
    // the page colour.
    const bool changed = flightMs.has_value() != _flightMs.has_value();
    _flightMs = flightMs;
    if (changed) {
        const bool flying = flightMs.has_value();
        _column->setFlying(flying);
        _send->setVisible(!flying);
        setAttribute(Qt::WA_TransparentForMouseEvents, flying);
        _headerLayer->update();
    }
    update();
}

int EnvelopeFormView::sendBarHeight() const {
    // The button with 12 above and below: a 48 high button gives a bar of 72. The divider lies
    // inside the upper 12.
    return 12 + _send->sizeHint().height() + 12;
}

QPixmap EnvelopeFormView::paperPicture() const {
    const Palette& colors = designColors().palette();
    // The height stays at 1 or more even when the view is shorter than its bar and header.
    const QSize size(
        width(), std::max(1, height() - static_cast<int>(kFormBar + EnvelopeFormColumn::kHeader)));
    const double ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2, 400 by
    // 300 becomes 800 by 600.
    QPixmap paper(size * ratio);
    paper.setDevicePixelRatio(ratio);
    paper.fill(colors.surface);
    QPainter painter(&paper);
    painter.setRenderHint(QPainter::Antialiasing);
    const int bar = sendBarHeight();
    // The fields at their natural height from the sheet's top, cut off above the send bar.
    painter.save();
    painter.setClipRect(QRect(0, 0, size.width(), size.height() - bar));
    // Moving up by kHeader puts the first line under the header at the paper's top. The scroll
    // offset plays no part, so the picture starts at the same place however far the form is
    // scrolled; x keeps the column where it stands in the view.
    painter.translate(_column->mapTo(this, QPoint(0, 0)).x(), -EnvelopeFormColumn::kHeader);
    // Without the window background flag, the surface colour filled in above stays behind the
    // fields.
    _column->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
    // The send bar with its button.
    const int barTop = size.height() - bar;
    painter.fillRect(QRect(0, barTop, size.width(), 1), colors.divider);
    // The same 20 and 12 as in resizeEvent(), so the pictured button matches the real one.
    _send->render(&painter, QPoint(20, barTop + 12), QRegion(), QWidget::DrawChildren);
    return paper;
}

QSize EnvelopeFormView::sizeHint() const {
    // 640 serves while the view has no other window around it. Inside one it asks for 0.8 of that
    // height, 800 in a window of 1000.
    double h = 640;
    if (const QWidget* shownIn = window(); shownIn && shownIn != this) {
        h = kFormWindowShare * shownIn->height();
    }
    return {static_cast<int>(EnvelopeFormColumn::kMaxWidth), static_cast<int>(h)};
}

void EnvelopeFormView::resizeEvent(QResizeEvent*) {
    _close->setGeometry(8, static_cast<int>((kFormBar - 44) / 2), 44, 44);
    const QSize button = _send->sizeHint();
    const int barHeight = sendBarHeight();
    _send->setGeometry(20, height() - barHeight + 12, width() - 40, button.height());
    // The scroll view gets what the two bars leave over, and 0 rather than a negative height in a
    // very low window.
    const int scrollHeight = std::max(0, height() - static_cast<int>(kFormBar) - barHeight);
    _scroll->setGeometry(0, static_cast<int>(kFormBar), width(), scrollHeight);
    // However tall the window, the header can scroll away whole.
    _column->setViewHeight(scrollHeight);
    _headerLayer->setGeometry(0, 0, width(),
                              static_cast<int>(kFormBar + EnvelopeFormColumn::kHeader));
    // A new width changes the header even when the offset stays the same.
    followScroll();
}

void EnvelopeFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colors = designColors().palette();
    const EnvelopeLook& sealed = EnvelopeLooks::current().sealed;
    // While the card rises the page darkens to the flap's colour.
    painter.fillRect(
        rect(), _flightMs ? lerpColor(sealed.face, sealed.flap, envelopeFormPageTurn(*_flightMs))
                          : sealed.face);
    if (_flightMs) {
        return; // the flight draws the sheet and the send bar as its paper
    }
    // The sheet's colour continues below it when the content is pulled past its end; it starts
    // under the sheet's rounded corners.
    const double sheetFillTop = header().fillTop;
    painter.fillRect(QRectF(0, sheetFillTop, width(), height() - sheetFillTop), colors.surface);
    // Taken back from the button's geometry, so the painted bar follows whatever resizeEvent()
    // set.
    const int barTop = _send->geometry().top() - 12;
    painter.fillRect(QRect(0, barTop, width(), height() - barTop), colors.surface);
    painter.fillRect(QRect(0, barTop, width(), 1), colors.divider);
}

} // namespace tovik
