#include "app/pages/envelopes/envelope_form_view.h"

#include "app/core/design/control_styles.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/pages/envelopes/envelope_form_column.h"
#include "app/widgets/buttons.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_field.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

#include <algorithm>

namespace tovik {
namespace {

constexpr double kFormBar = 60;
constexpr double kFormWindowShare = 0.8;

} // namespace

EnvelopeFormView::EnvelopeFormView(EnvelopeFormViewModel& model, std::function<void()> onClose,
                                   QWidget* parent)
    : QWidget(parent), _model(model) {
    setObjectName(QStringLiteral("EnvelopeFormView"));
    _column = new EnvelopeFormColumn(model);
    PageScrollBody::Settings scrolling;
    scrolling.maxWidth = static_cast<int>(EnvelopeFormColumn::kMaxWidth);
    scrolling.belowHeader = false;
    _scroll = new PageScrollBody(_column, scrolling, this);
    // The header stands on the form's own colour, painted behind the scroll view.
    _scroll->setAutoFillBackground(false);
    vexo::disposeBy(vexo::subscribe(_scroll->position(), [this] { update(); }),
                    vexo::lifetimeOf(*this));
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
    _send->setEnabled(_model.valid() || _model.sending());
    _send->setBusy(_model.sending());
    update();
}

void EnvelopeFormView::setFlying(bool flying) {
    _scroll->setVisible(!flying);
    update();
}

QSize EnvelopeFormView::sizeHint() const {
    double h = 640;
    if (const QWidget* shownIn = window(); shownIn && shownIn != this) {
        h = kFormWindowShare * shownIn->height();
    }
    return {static_cast<int>(EnvelopeFormColumn::kMaxWidth), static_cast<int>(h)};
}

void EnvelopeFormView::resizeEvent(QResizeEvent*) {
    _close->setGeometry(8, static_cast<int>((kFormBar - 44) / 2), 44, 44);
    const QSize button = _send->sizeHint();
    const int barHeight = 12 + button.height() + 12;
    _send->setGeometry(20, height() - barHeight + 12, width() - 40, button.height());
    _scroll->setGeometry(0, static_cast<int>(kFormBar), width(),
                         std::max(0, height() - static_cast<int>(kFormBar) - barHeight));
}

void EnvelopeFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), EnvelopeLooks::current().sealed.face);
    // The sheet's colour continues below it when the content is pulled past its end; it starts
    // under the sheet's rounded corners.
    const double sheetFillTop =
        std::max(0.0, kFormBar + EnvelopeFormColumn::kHeader + EnvelopeFormColumn::kSheetRadius -
                          _scroll->offset());
    painter.fillRect(QRectF(0, sheetFillTop, width(), height() - sheetFillTop), colors.surface);
    const int barTop = _send->geometry().top() - 12;
    painter.fillRect(QRect(0, barTop, width(), height() - barTop), colors.surface);
    painter.fillRect(QRect(0, barTop, width(), 1), colors.divider);
}

} // namespace tovik
