#pragma once

#include "app/models/gallery/gallery_pager_model.h"
#include "app/models/gallery/progressive_image_model.h"
#include "app/models/gallery/zoom_pan_model.h"
#include "app/pages/gallery/gallery_shell.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "app/widgets/message/assets/inline_preview.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QWidget>

#include <memory>

namespace tovik {

// One photo of the gallery: the picture improving from its blurred preview to the full one,
// zoomed and panned by pinches, Ctrl+wheel, double clicks and drags; a click toggles the chrome
// and one near a side turns the page. The central page is the flight's surface.
class GalleryPhotoPage final : public QWidget {
public:
    GalleryPhotoPage(const GalleryItem& item, std::shared_ptr<GalleryItemController> controller,
                     GalleryShell& shell, QWidget* parent);
    ~GalleryPhotoPage() override;

    ZoomPanModel& zoom() { return _zoom; }
    const ProgressiveImageModel& image() const { return _image; }
    const GalleryItemController& controller() const { return *_controller; }
    void setParallax(double parallax);
    // The picture's rectangle in this page, as zoomed now.
    QRectF mediaRect() const;
    // Paints the picture as shown, with `offset` added (the glass panels' backdrop, captures).
    void paintMedia(QPainter& painter, QPointF offset) const;
    // Whether the best frame so far has its picture.
    bool ready() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onFrame(const PhotoFrame& frame);
    void publish();
    void tapped();
    void paintLayer(QPainter& painter, const ProgressiveLayer& layer, const QRectF& rect) const;

    GalleryShell& _shell;
    std::shared_ptr<GalleryItemController> _controller;
    ZoomPanModel _zoom;
    ProgressiveImageModel _image;
    std::unique_ptr<PhotoFrameStream> _stream;
    mutable InlinePreviewPainter _preview;
    bool _hasPreview = false;
    vexo::GestureArea _area;
    vexo::ScaleRecognizer _scale;
    vexo::TapRecognizer _tap;
    QPointF _tapUpAt;
    double _parallax = 0;
    vexo::Unsubscribe _subscriptions;
};

} // namespace tovik
