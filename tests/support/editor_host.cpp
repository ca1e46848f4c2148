/*
 * Runs vexo's crop and draw editors inside plain widgets, each over a single picture. Both hosts
 * refuse a null image before anything is built, then create the editor and its two child widgets,
 * the presenter and the controls. A resize lays those out and recomputes the camera that host and
 * editor share, and finishing with done stores the rendered picture as the output. The destructors
 * take the pieces down by hand, because child widgets left to QWidget's own destructor would
 * outlive the members they refer to.
 */
#include "tests/support/editor_host.h"

#include "vexo/src/image/image_decoder.h"
#include "vexo/src/media/editors/crop_rotation_dial.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace tovik::test {

namespace {
// Space kept around the fitted crop, besides the dial's band below it.
constexpr double kFitMargin = 16.0;

// A picture decoded with the limits for pictures from others; a null image when refused.
QImage decodeForEditor(const QByteArray& bytes) {
    try {
        return vexo::decodeImage(bytes);
    } catch (const vexo::ImageDecodeError&) {
        // Only ImageDecodeError ends as a null image, which open() turns into a null host; other
        // exceptions reach the caller.
        return QImage();
    }
}
} // namespace

std::unique_ptr<CropEditorHost> CropEditorHost::open(const QByteArray& bytes, QSize size) {
    return open(decodeForEditor(bytes), size);
}

std::unique_ptr<CropEditorHost> CropEditorHost::open(QImage image, QSize size) {
    if (image.isNull()) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<CropEditorHost> host(new CropEditorHost(std::move(image)));
    // Qt holds back a hidden widget's resize event until it is shown, so the layout and the first
    // camera fit happen then, not here.
    host->resize(size);
    return host;
}

// The layer is built from _image, not from the moved-from parameter; this relies on _image being
// declared before _layer.
CropEditorHost::CropEditorHost(QImage image)
    : _image(std::move(image)), _layer(std::make_unique<vexo::CropImageLayer>(_image)) {
    // Must come before the editor can change the layer, as a cancel goes back to this state.
    _layer->saveSnapshot();
    _editor = vexo::makeCropEditor(
        _camera, *_layer,
        [this] {
            _layer->restoreSnapshotAnimated();
            _closed = true;
        },
        [this] {
            _output = renderOutput();
            _closed = true;
        });
    _presenter = _editor->buildPresenter(this);
    _controls = _editor->buildControls(this);
    // Refits the camera between resizes, whenever the layer's confirm tick fires.
    _unsubscribe = vexo::subscribe(_layer->confirmTick(), [this] { fitCamera(); });
}

CropEditorHost::~CropEditorHost() {
    // The callback reads _presenter and _layer through fitCamera, so it has to be cut off before
    // either is gone.
    _unsubscribe();
    // The widgets hold the layer and camera: they go first, then the editor, then the layer.
    delete _presenter;
    delete _controls;
    _editor.reset();
    _layer.reset();
}

void CropEditorHost::resizeEvent(QResizeEvent* event) {
    const int controlsHeight = _controls->sizeHint().height();
    const QSize size = event->size();
    // The presenter ends where the controls begin. With controls 120 high, a host of height 500
    // leaves it 380, and one of height 100 leaves it 0 instead of -20.
    _presenter->setGeometry(0, 0, size.width(), std::max(0, size.height() - controlsHeight));
    _controls->setGeometry(0, size.height() - controlsHeight, size.width(), controlsHeight);
    fitCamera();
}

void CropEditorHost::paintEvent(QPaintEvent*) {
    // The editors sit on the media black, in either palette.
    QPainter(this).fillRect(rect(), Qt::black);
}

// Scales the crop to the largest size that fits the free area and centres it there. A crop of
// 800x400 at the origin in a free area of 400x300 at (16, 16) gets s = min(0.5, 0.75) = 0.5. The
// centres are (216, 166) and (200, 100) after scaling, so the offset is (16, 66).
void CropEditorHost::fitCamera() {
    const QRectF crop = _layer->crop();
    const QRectF free(kFitMargin, kFitMargin, _presenter->width() - 2 * kFitMargin,
                      _presenter->height() - vexo::CropRotationDial::kBandHeight - kFitMargin);
    // Keeps zero sizes out of the divisions below; the all-zero matrix collapses the picture to a
    // point.
    if (crop.isEmpty() || free.width() <= 0 || free.height() <= 0) {
        _camera.setValue(QTransform(0, 0, 0, 0, 0, 0));
        return;
    }
    const double s = std::min(free.width() / crop.width(), free.height() / crop.height());
    const QPointF offset = free.center() - crop.center() * s;
    _camera.setValue(QTransform(s, 0, 0, s, offset.x(), offset.y()));
}

QImage CropEditorHost::renderOutput() const {
    // The source; strokes and text would be painted on it here, then the whole goes through the
    // crop when the crop holds an edit.
    const QImage picture = _image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!_layer->hasAppliedEdits()) {
        return picture;
    }
    const QSizeF exportSize = _layer->exportSize();
    QImage out(qRound(exportSize.width()), qRound(exportSize.height()),
               QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so those the export leaves uncovered need a value.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    _layer->paintExportOf(painter, picture);
    painter.end();
    return out;
}

std::unique_ptr<DrawEditorHost> DrawEditorHost::open(const QByteArray& bytes, QSize size) {
    return open(decodeForEditor(bytes), size);
}

std::unique_ptr<DrawEditorHost>
DrawEditorHost::open(QImage image, QSize size,
                     std::function<void(vexo::CropImageLayer&)> prepareCrop) {
    if (image.isNull()) {
        return nullptr;
    }
    std::unique_ptr<DrawEditorHost> host(
        new DrawEditorHost(std::move(image), std::move(prepareCrop)));
    host->resize(size);
    return host;
}

// The order matters: _crop, declared first, copies the image before _picture takes it by move.
DrawEditorHost::DrawEditorHost(QImage image, std::function<void(vexo::CropImageLayer&)> prepareCrop)
    : _crop(std::make_unique<vexo::CropImageLayer>(image))
    , _picture(std::make_unique<vexo::PictureDrawing>(std::move(image))) {
    setFocusPolicy(Qt::StrongFocus);
    if (prepareCrop) {
        prepareCrop(*_crop);
    }
    // With `applied` false the output stays as it was. The closed state is the tool's own, so no
    // flag is kept here.
    _tool = std::make_unique<vexo::DrawTool>(*_picture, _camera, _crop.get(), [this](bool applied) {
        if (applied) {
            _output = renderOutput();
        }
    });
    _presenter = _tool->editor().buildPresenter(this);
    _controls = _tool->editor().buildControls(this);
}

DrawEditorHost::~DrawEditorHost() {
    // The widgets hold the layers and cameras: they go first, then the tool, then the layers.
    delete _presenter;
    delete _controls;
    _tool.reset();
    _picture.reset();
    _crop.reset();
}

void DrawEditorHost::resizeEvent(QResizeEvent* event) {
    const int controlsHeight = _controls->sizeHint().height();
    const QSize size = event->size();
    _presenter->setGeometry(0, 0, size.width(), size.height());
    _controls->setGeometry(0, size.height() - controlsHeight, size.width(), controlsHeight);
    // Here the presenter fills the whole host, so the controls overlap its lower edge and must
    // stay on top.
    _controls->raise();
    _tool->chromeHeight().setValue(controlsHeight);
    fitCamera();
}

void DrawEditorHost::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

void DrawEditorHost::keyPressEvent(QKeyEvent* event) {
    // Keys that the tool does not take keep Qt's default handling, which passes them on to the
    // parent.
    if (!_tool->handleKey(event->key(), event->modifiers())) {
        QWidget::keyPressEvent(event);
    }
}

void DrawEditorHost::fitCamera() {
    const QRectF shown =
        _crop->hasAppliedEdits() ? _crop->crop() : QRectF(QPointF(), _crop->imageSize());
    // The presenter reaches under the controls, so their height is subtracted here, with a margin
    // above and below the picture.
    const QRectF free(kFitMargin, kFitMargin, width() - 2 * kFitMargin,
                      height() - _controls->height() - 2 * kFitMargin);
    if (shown.isEmpty() || free.width() <= 0 || free.height() <= 0) {
        _camera.setValue(QTransform(0, 0, 0, 0, 0, 0));
        return;
    }
    const double s = std::min(free.width() / shown.width(), free.height() / shown.height());
    const QPointF offset = free.center() - shown.center() * s;
    _camera.setValue(QTransform(s, 0, 0, s, offset.x(), offset.y()));
    // The tool gets the same area in view coordinates: with s = 0.5 and offset (-34, 41), a crop
    // of 800x400 at (100, 50) becomes 400x200 at (16, 66). The early return above leaves the
    // tool's previous rectangle in place.
    _tool->setFitRect(QRectF(shown.topLeft() * s + offset, shown.size() * s));
}

QImage DrawEditorHost::renderOutput() {
    return vexo::renderEditedPicture(_picture->source(), &_picture->drawing(),
                                     &_picture->entities(), _crop.get());
}

} // namespace tovik::test
