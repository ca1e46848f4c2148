/*
 * Turns the camera model's state into widgets and painting, and turns clicks and keys back into
 * model actions. Refreshing copies the state into the child widgets and then lays them out, since
 * the layout skips hidden rows and needs the banner to be already created or deleted. A resize or
 * a flight step repeats just the layout, which also moves the preview between its source cell and
 * its resting slot. Background, card and error glyph are painted directly, from the same frame
 * rectangle that the layout uses.
 */
#include "vexo/src/media/camera/camera_page_view.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/media/camera/camera_controls.h"
#include "vexo/src/media/camera/camera_page.h"
#include "vexo/src/media/camera/camera_thumb.h"
#include "vexo/src/media/design.h"
#include "vexo/src/media/widget_opacity.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace vexo {
namespace {

// Pixels. The side gap serves twice: around the card in a wide window, and between the frame's
// edges and the buttons or the error text.
constexpr double kCardMaxWidth = 540;
constexpr double kCardRadius = 16;
constexpr int kBottomGap = 56;
constexpr int kSideGap = 24;

} // namespace

// The handlers start model coroutines through detach, because a widget callback cannot await them.
// The closing refresh() touches nearly every child, so it has to come after all of them are
// created.
CameraPageView::CameraPageView(CameraPage& page, CameraPageModel& model, QWidget* parent)
    : QWidget(parent), _page(page), _model(model) {
    // Without strong focus the view would not take keyboard focus by click or Tab, and Space would
    // not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // The frame is painted translucently during the flight, so Qt must not assume that this widget
    // covers each pixel beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _thumb = new CameraThumb(model.session(), CameraThumbLook::page(), this);
    // The controls fade with the flight as one layer; clicks beside them reach the page.
    _controls = new QWidget(this);
    _swap = new PhotoVideoSwap(_controls);
    _swap->setPhoto(model.photoMode());
    _swap->setOnChange([this](bool photo) { _model.setPhoto(photo); });
    _shutter = new CameraButton(_controls);
    _shutter->setOnTap([this] { detach(_model.takePhoto()); });
    // Whether a long press records is asked at the moment of the press, since the answer can
    // change with the model's mode.
    _shutter->setOnLongPress([this] {
        if (_model.recordsOnLongPress()) {
            detach(_model.takeVideo());
        }
    });
    _close = new CameraCircleButton(CameraCircleButton::Icon::close, _controls);
    _close->setOnTap(_page.popAction());
    _flip = new CameraCircleButton(CameraCircleButton::Icon::flip, _controls);
    _flip->setOnTap([this] { detach(_model.flipCamera()); });
    _background = new CameraBackgroundPicker(_controls);
    _background->setOnChoose(
        [this](XCameraEffect effect) { detach(_model.setBackground(effect)); });
    _notice = new QLabel(_controls);
    _notice->setAlignment(Qt::AlignCenter);
    _errorText = new QLabel(this);
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    _errorClose = new QPushButton(colors().close(), this);
    _errorClose->setFlat(true);
    connect(_errorClose, &QPushButton::clicked, this, [this] { _page.pop(); });
    refresh();
}

// Can be called any number of times: it derives each widget's state from the model alone and keeps
// no copy of the earlier state.
void CameraPageView::refresh() {
    const bool failed = _model.errorMessage().has_value();
    _thumb->setVisible(!failed);
    _controls->setVisible(!failed);
    _swap->setVisible(!failed && _model.showsModeSwitch() && !_model.recording());
    _swap->setPhoto(_model.photoMode());
    _shutter->setState(_model.buttonState());
    _flip->setEnabled(!_model.busy() && !_model.recording());
    _flip->setVisible(!failed && !_model.recording());
    _background->setVisible(!failed && _model.showsBackground());
    _background->setChoice(_model.background());
    _background->resize(_background->sizeHint());
    // A reference into the model, used within this call only. The label's text and style are
    // touched just when a notice exists; otherwise the hidden label keeps its old text.
    const std::optional<QString>& notice = _model.backgroundNotice();
    _notice->setVisible(!failed && notice.has_value());
    if (notice) {
        _notice->setText(*notice);
        _notice->setFont(colors().bodySmall());
        _notice->setStyleSheet(
            QStringLiteral("color: %1").arg(colors().onMedia().name(QColor::HexArgb)));
        _notice->adjustSize();
    }
    _errorText->setVisible(failed);
    _errorClose->setVisible(failed);
    if (failed) {
        _errorText->setText(*_model.errorMessage());
        _errorText->setFont(colors().body());
        _errorText->setStyleSheet(
            QStringLiteral("color: %1").arg(colors().mediaHint().name(QColor::HexArgb)));
        _errorClose->setFont(colors().body());
        _errorClose->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 16px; }")
                .arg(colors().brand().name(QColor::HexArgb)));
    }
    // The banner exists only while the hint is due, and its pointer doubles as the flag. layOut()
    // relies on that, so the pointer must be reset to null after the delete.
    const bool banner = !failed && _model.showsMicHint();
    if (banner && !_banner) {
        _banner = new MicPermissionBanner(
            colors().cameraTapToEnableMic(), [this] { detach(_model.requestMicrophone()); },
            _controls);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        _banner->show();
    } else if (!banner && _banner) {
        delete _banner;
        _banner = nullptr;
    }
    layOut();
    update();
}

bool CameraPageView::wide() const {
    return MediaHost::current().isWideScreen(*this);
}

void CameraPageView::flightMoved() {
    layOut();
    update();
}

// Example for a wide window of 1000 by 800: the width is min(540, 952) = 540 and the height
// min(752, 540 * 3 / 4 + 220) = 625, placed at (230, 87.5). At a height of 600 the window is the
// limit, and the card becomes 552 high.
QRectF CameraPageView::frame() const {
    if (!wide()) {
        return QRectF(rect());
    }
    const double cardWidth = std::min<double>(kCardMaxWidth, width() - 2 * kSideGap);
    const double cardHeight = std::min<double>(height() - 2 * kSideGap, cardWidth * 3 / 4 + 220);
    return QRectF((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
}

void CameraPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The opacity set next applies to everything painted after it, the scrim and the error glyph
    // included, so it has to precede the fills.
    painter.setRenderHint(QPainter::Antialiasing);
    // Over the picker the frame fades in with the flight.
    painter.setOpacity(_page.flies() ? _page.flightProgress() : 1.0);
    if (wide()) {
        painter.fillRect(rect(), colors().scrim());
        QPainterPath card;
        card.addRoundedRect(frame(), kCardRadius, kCardRadius);
        painter.fillPath(card, Qt::black);
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    if (_model.errorMessage()) {
        paintErrorGlyph(painter);
    }
}

void CameraPageView::paintErrorGlyph(QPainter& painter) const {
    // The message starts 40 above the frame's centre. Going up from there, a gap of 12 and half of
    // the 44 px glyph put the glyph's centre 74 above the frame's centre.
    const QPointF centre(frame().center().x(), frame().center().y() - 40 - 12 - 22);
    painter.setPen(QPen(colors().mediaHint(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(centre.x() - 18, centre.y() - 12, 28, 24), 4, 4);
    painter.drawPolygon(QPolygonF{{centre.x() + 10, centre.y() - 4},
                                  {centre.x() + 20, centre.y() - 10},
                                  {centre.x() + 20, centre.y() + 10},
                                  {centre.x() + 10, centre.y() + 4}});
    painter.drawLine(QPointF(centre.x() - 20, centre.y() - 20),
                     QPointF(centre.x() + 22, centre.y() + 20));
}

void CameraPageView::resizeEvent(QResizeEvent*) {
    layOut();
}

// The controls layer covers the whole view, but a plain QWidget ignores mouse presses, so Qt
// passes them up to this handler.
void CameraPageView::mousePressEvent(QMouseEvent* event) {
    // A click on the scrim around the card closes the page.
    if (wide() && !frame().contains(event->position())) {
        _page.pop();
    }
}

void CameraPageView::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is excluded because holding Space would otherwise trigger the shutter again and
    // again, in video mode starting and ending recordings. Keys not handled here go to QWidget,
    // which lets the parent see them.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && !_model.errorMessage()) {
        detach(_model.takePhoto());
        return;
    }
    QWidget::keyPressEvent(event);
}

// During a flight the preview's geometry, its look and the controls' opacity come from one flight
// frame, so they stay in step.
void CameraPageView::placePreview(const QRectF& slot) {
    const std::optional<QRectF> cell = _page.flightSource();
    if (!_page.flies() || !cell) {
        // At rest, or with no source cell, all three values are set back in full; otherwise those
        // of the last flight step would remain.
        _thumb->setGeometry(slot.toRect());
        _thumb->setLook(CameraThumbLook::page());
        setControlsOpacity(1);
        return;
    }
    // The cell is given in screen coordinates, while the slot is in this view's, so its corner is
    // mapped before the two are blended.
    const QRectF from(mapFromGlobal(cell->topLeft()), cell->size());
    const CameraFlightFrame frame = cameraFlightFrame(from, slot, _page.flightProgress());
    _thumb->setGeometry(frame.preview.toRect());
    _thumb->setLook(CameraThumbLook::flight(frame));
    setControlsOpacity(frame.pageOpacity);
}

void CameraPageView::setControlsOpacity(double opacity) {
    setWidgetOpacity(*_controls, opacity);
}

void CameraPageView::layOut() {
    const QRectF area = frame();
    // The preview: 3:4 on a page, 4:3 in the card, centred over the controls.
    const double aspect = wide() ? 4.0 / 3.0 : 3.0 / 4.0;
    // Keeps 178 px at the bottom clear for the controls. A card 540 by 625 leaves a slot of 540 by
    // 447.
    const QRectF slot = area.adjusted(0, 0, 0, -(kBottomGap + 76 + 6 + 32 + 8));
    QSizeF preview(slot.width(), slot.width() / aspect);
    // Width decides first, height if that is too tall. At 4:3 a slot of 540 by 447 gives 540 by
    // 405, which fits; one of 540 by 374 would need 405, so the preview shrinks to about 499 by
    // 374.
    if (preview.height() > slot.height()) {
        preview = QSizeF(slot.height() * aspect, slot.height());
    }
    placePreview(QRectF(slot.center() - QPointF(preview.width(), preview.height()) / 2, preview));
    // The layer starts at the view's origin, so positions computed from frame() can be used
    // unchanged for its children.
    _controls->setGeometry(rect());
    const double shutterTop = area.bottom() - kBottomGap - ShutterPainter::kSide;
    _shutter->move(int(area.center().x() - ShutterPainter::kSide / 2), int(shutterTop));
    // Centres the 44 px side buttons on the shutter's vertical middle.
    const double buttonTop = shutterTop + (ShutterPainter::kSide - 44) / 2;
    _close->move(int(area.left() + kSideGap), int(buttonTop));
    _flip->move(int(area.right() - kSideGap - 44), int(buttonTop));
    const double swapTop = shutterTop - 6 - PhotoVideoSwap::kHeight;
    _swap->setGeometry(
        QRectF(area.left(), swapTop, area.width(), PhotoVideoSwap::kHeight).toRect());
    // Above the switch, bottom up: the background choice, its notice, the microphone banner.
    double rowBottom = swapTop - 8;
    // Places a row with its bottom at rowBottom, then moves rowBottom above it with a gap of 8.
    // From 492, a widget 40 high lands at 452 and the next row ends at 444. Rows that are skipped
    // take up no space.
    const auto stack = [&](QWidget& widget, QSize size) {
        widget.setGeometry(int(area.center().x() - size.width() / 2.0),
                           int(rowBottom - size.height()), size.width(), size.height());
        rowBottom -= size.height() + 8;
    };
    // isVisibleTo() gives the intended visibility even before the window is shown. isVisible()
    // would be false during the constructor's layout and drop the row.
    if (_background->isVisibleTo(this)) {
        stack(*_background, _background->sizeHint());
    }
    if (_notice->isVisibleTo(this)) {
        stack(*_notice, _notice->sizeHint());
    }
    if (_banner) {
        stack(*_banner, _banner->sizeHint());
    }
    // The text box runs from 40 above the centre to 8 below it, so the button starts 24 below the
    // centre.
    const QRectF message(area.left() + kSideGap, area.center().y() - 40,
                         area.width() - 2 * kSideGap, 48);
    _errorText->setGeometry(message.toRect());
    _errorClose->adjustSize();
    _errorClose->move(int(area.center().x() - _errorClose->width() / 2.0),
                      int(message.bottom() + 16));
}

} // namespace vexo
