#include "app/pages/gallery/gallery_view.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/widgets/image_cache.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/dismiss_carrier.h"
#include "vexo/src/media/reader_node.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
constexpr double kGlassSigma = 20;
constexpr double kCaptionMaxHeight = 100;
constexpr double kCaptionClipHeight = 80;
// Above and below the footer's Edit button; its icon is larger than the top bar's.
constexpr double kEditRowPadding = 4;
constexpr double kEditIconSize = 22;

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

std::chrono::microseconds monotonicNow() {
    return vexo::clock().monotonic();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Photo page

GalleryPhotoPage::GalleryPhotoPage(const GalleryItem& item,
                                   std::shared_ptr<GalleryItemController> controller,
                                   GalleryView& shell, QWidget* parent)
    : QWidget(parent)
    , _shell(shell)
    , _controller(std::move(controller))
    , _zoom(QSizeF(item.pixelSize.value_or(QSize(1080, 1080))))
    , _preview([this] {
        update();
        _shell.contentMoved();
    })
    , _area(*this, vexo::GestureArea::Behavior::opaque) {
    setAttribute(Qt::WA_NoSystemBackground);
    _zoom.handOff.nudgePager = [this](double delta) {
        return _controller->nudgePager ? _controller->nudgePager(delta) : 0.0;
    };
    _zoom.handOff.settlePager = [this](double velocity) {
        if (_controller->settlePager) {
            _controller->settlePager(velocity);
        }
    };
    _zoom.handOff.dismissDrag = [this](double delta) {
        return _controller->onDrag ? _controller->onDrag(delta) : 0.0;
    };
    _zoom.handOff.dismissDragEnd = [this](double velocity) {
        if (_controller->onDragEnd) {
            _controller->onDragEnd(velocity);
        }
    };
    _area.onPointer = [this](const vexo::PointerEvent& event) {
        // A touchpad pinch is two fingers to the zoom's bookkeeping.
        const int weight = event.kind == vexo::PointerKind::touchpad ? 2 : 1;
        for (int i = 0; i < weight; ++i) {
            const int id = event.pointer * 2 + i;
            if (event.isStart()) {
                _zoom.pointerDown(id);
            } else if (event.isEnd()) {
                _zoom.pointerUp(id);
            }
        }
    };
    _scale.onStart = [this](const vexo::ScaleStartDetails& details) {
        _zoom.start(details.focalPoint, details.pointerCount, monotonicNow());
    };
    _scale.onUpdate = [this](const vexo::ScaleUpdateDetails& details) {
        _zoom.update(details.focalPoint, details.scale, details.pointerCount, monotonicNow());
    };
    _scale.onEnd = [this](const vexo::ScaleEndDetails&) { _zoom.end(); };
    _tap.onTapUp = [this](QPointF position) { _tapUpAt = position; };
    _tap.onTap = [this] { tapped(); };
    _tap.onDoubleTap = [this](QPointF position) { _zoom.doubleTap(position); };
    _area.add(_scale);
    _area.add(_tap);

    _subscriptions = vexo::Emitter::subscribe({&_zoom, _controller.get()}, [this] {
        publish();
        update();
        if (_controller->isCentral()) {
            _shell.contentMoved();
        }
    });
    _image.addListener([this] {
        update();
        if (_controller->isCentral()) {
            _shell.contentMoved();
        }
    });
    if (item.frames) {
        _stream = item.frames();
        if (_stream) {
            _stream->start([this](const PhotoFrame& frame) { onFrame(frame); });
        }
    }
    publish();
}

GalleryPhotoPage::~GalleryPhotoPage() {
    // The controller may outlive the page (the pager keeps it while the page is in its window).
    if (_subscriptions) {
        _subscriptions();
    }
    withdrawZoomState(&_shell.zoomed(), _controller->isCentral());
}

void GalleryPhotoPage::publish() {
    publishZoomState(&_shell.zoomed(), _controller->isCentral(), _zoom.isZoomed());
}

void GalleryPhotoPage::onFrame(const PhotoFrame& frame) {
    if (frame.quality == PhotoQuality::blurred) {
        if (frame.previewBytes) {
            _hasPreview = true;
            _preview.setBytes(*frame.previewBytes);
        }
        _image.offer(frame.quality, QImage());
        return;
    }
    if (!frame.provider) {
        return;
    }
    const std::optional<QImage> picture = imageCache().peek(*frame.provider);
    if (picture && !picture->isNull()) {
        _image.offer(frame.quality, *picture);
    }
}

void GalleryPhotoPage::tapped() {
    if (const auto edge = tapEdgeOf(_tapUpAt, size())) {
        const auto& turn =
            *edge == GalleryTapEdge::right ? _controller->goToNext : _controller->goToPrevious;
        if (turn) {
            turn();
        }
        return;
    }
    _shell.chrome().toggle();
}

void GalleryPhotoPage::setParallax(double parallax) {
    if (parallax != _parallax) {
        _parallax = parallax;
        update();
    }
}

QRectF GalleryPhotoPage::mediaRect() const {
    const QSizeF view = size();
    const QSizeF fitted = _zoom.contentSize() * fitScale(_zoom.contentSize(), view);
    const QPointF layout((view.width() - fitted.width()) / 2,
                         (view.height() - fitted.height()) / 2);
    const double s = _zoom.scale();
    return {_zoom.translation() + layout * s + QPointF(_parallax, 0), fitted * s};
}

bool GalleryPhotoPage::ready() const {
    if (!_image.top()) {
        return false;
    }
    // The blurred step is ready once its preview decoded; without one, or when it cannot be
    // decoded, the placeholder stands in.
    const auto* picture = std::any_cast<QImage>(&_image.top()->picture);
    const bool drawn = (picture && !picture->isNull()) || !_hasPreview ||
                       !_preview.image().isNull() || _preview.failed();
    return _image.ready() && drawn;
}

void GalleryPhotoPage::paintLayer(QPainter& painter, const ProgressiveLayer& layer,
                                  const QRectF& rect) const {
    const auto* picture = std::any_cast<QImage>(&layer.picture);
    if (picture && !picture->isNull()) {
        painter.drawImage(rect, *picture);
        return;
    }
    if (!_preview.image().isNull()) {
        _preview.paint(painter, rect, PreviewFit::fill);
    } else {
        painter.fillRect(rect, withOpacity(designColors().palette().onMedia, 0.08));
    }
}

void GalleryPhotoPage::paintMedia(QPainter& painter, QPointF offset) const {
    const QRectF rect = mediaRect().translated(offset);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_image.under()) {
        paintLayer(painter, *_image.under(), rect);
    }
    if (_image.top()) {
        painter.setOpacity(painter.opacity() * _image.topOpacity());
        paintLayer(painter, *_image.top(), rect);
    }
    painter.restore();
}

void GalleryPhotoPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    const vexo::SurfacePaint mode =
        _shell.surfacePaint(*this, _controller->isCentral(), mediaRect(), ready(),
                            [this](QPainter& into, QPointF at) { paintMedia(into, at); });
    if (mode == vexo::SurfacePaint::covered) {
        return;
    }
    if (mode == vexo::SurfacePaint::fading) {
        painter.setOpacity(_shell.flightProgress());
    }
    paintMedia(painter, QPointF());
}

void GalleryPhotoPage::resizeEvent(QResizeEvent*) {
    _zoom.setViewport(size());
}

// ---------------------------------------------------------------------------------------------
// Pager

GalleryPagerView::GalleryPagerView(GalleryView& shell, const std::vector<GalleryItem>& items,
                                   int startIndex, QWidget* parent)
    : QWidget(parent)
    , _shell(shell)
    , _items(items)
    , _model(
          [&] {
              std::vector<QString> ids;
              for (const GalleryItem& item : items) {
                  ids.push_back(item.sourceId);
              }
              return ids;
          }(),
          startIndex)
    , _area(*this, vexo::GestureArea::Behavior::translucent) {
    setAttribute(Qt::WA_NoSystemBackground);
    _drag.onUpdate = [this](QPointF delta, QPointF) { _model.dragBy(delta.x()); };
    _drag.onEnd = [this](QPointF velocity) { _model.release(velocity.x()); };
    _drag.onCancel = [this] { _model.release(0); };
    _area.add(_drag);
    _area.onScroll = [this](QPointF, QPoint angle) {
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        if (delta < 0) {
            _model.goToNext();
        } else if (delta > 0) {
            _model.goToPrevious();
        }
    };
    _model.onDrag = [this](double delta) {
        _shell.carrier().applyExternalDrag(delta);
        return delta;
    };
    _model.onDragEnd = [this](double velocity) {
        _shell.carrier().commitExternalDragEnd(velocity);
    };
    _model.onCentralChanged = [this](int index) { _shell.centralIndex().setValue(index); };
    _subscriptions = vexo::Emitter::subscribe({&_model}, [this] {
        sync();
        _shell.contentMoved();
    });
    const auto outer = vexo::Emitter::subscribe({&_shell.blockOuter()}, [this] {
        // A zoomed photo or two fingers keep the pages still: the photo takes the drags.
        if (_shell.blockOuter().value()) {
            _area.remove(_drag);
        } else {
            _area.add(_drag);
        }
        _model.setScrollEnabled(_shell.pointerCount() < 2);
    });
    _subscriptions = [first = std::move(_subscriptions), outer] {
        outer();
        first();
    };
}

GalleryPagerView::~GalleryPagerView() {
    if (_subscriptions) {
        _subscriptions();
    }
    for (auto& [index, page] : _pages) {
        delete page.data();
    }
}

QWidget* GalleryPagerView::pageAt(int index) const {
    const auto found = _pages.find(index);
    return found == _pages.end() ? nullptr : found->second.data();
}

GalleryPhotoPage* GalleryPagerView::photoAt(int index) const {
    return dynamic_cast<GalleryPhotoPage*>(pageAt(index));
}

GalleryVideoPage* GalleryPagerView::videoAt(int index) const {
    return dynamic_cast<GalleryVideoPage*>(pageAt(index));
}

std::vector<int> GalleryPagerView::livePages() const {
    std::vector<int> indices;
    for (const auto& [index, page] : _pages) {
        if (page) {
            indices.push_back(index);
        }
    }
    return indices;
}

void GalleryPagerView::resizeEvent(QResizeEvent*) {
    _model.setSlotWidth(width() + GalleryPagerModel::kGap);
    sync();
}

void GalleryPagerView::sync() {
    if (!_model.hasPosition()) {
        return;
    }
    std::set<int> wanted;
    for (const int i : PageWindow::visible(_model.centralIndex(), _model.count())) {
        wanted.insert(i);
    }
    const double page = _model.page();
    for (const int i : {static_cast<int>(std::floor(page)), static_cast<int>(std::ceil(page))}) {
        if (i >= 0 && i < _model.count()) {
            wanted.insert(i);
        }
    }
    for (auto it = _pages.begin(); it != _pages.end();) {
        if (!wanted.count(it->first) || !it->second) {
            delete it->second.data();
            it = _pages.erase(it);
        } else {
            ++it;
        }
    }
    const double slot = _model.slotWidth();
    for (const int i : wanted) {
        QWidget* widget = pageAt(i);
        if (!widget) {
            const GalleryItem& item = _items[static_cast<std::size_t>(i)];
            auto controller = _model.controllerFor(i);
            if (item.kind == GalleryItem::Kind::photo) {
                widget = new GalleryPhotoPage(item, controller, _shell, this);
            } else {
                widget = new GalleryVideoPage(item, controller, _shell, this);
            }
            _pages[i] = widget;
            widget->show();
        }
        const int x = static_cast<int>(std::lround(i * slot - _model.pixels()));
        const QRect geometry(x, 0, width(), height());
        if (widget->geometry() != geometry) {
            widget->setGeometry(geometry);
        }
        if (auto* photo = dynamic_cast<GalleryPhotoPage*>(widget)) {
            photo->setParallax(_model.parallaxFor(i));
        } else if (auto* video = dynamic_cast<GalleryVideoPage*>(widget)) {
            video->setParallax(_model.parallaxFor(i));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Chrome

GalleryChromeBar::GalleryChromeBar(Edge edge, GalleryView& shell, QWidget* parent)
    : QWidget(parent), _edge(edge), _shell(shell) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Each painted control has a spot in the order Tab walks them; names are worded when read.
    const auto spot = [this](std::function<QString()> name, std::function<void()> press) {
        auto* made =
            new vexo::ReaderSpot({.role = press ? QAccessible::Button : QAccessible::StaticText,
                                  .name = std::move(name),
                                  .press = std::move(press)},
                                 this);
        made->hide();
        return made;
    };
    if (_edge == Edge::top) {
        _backSpot = spot([] { return l10n().back(); }, [this] { _shell.dismiss(); });
        _pillSpot = spot(
            [this] {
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
                                 const auto more = _top->more;
                                 more();
                             }
                         });
    } else {
        _editSpot = spot([] { return l10n().galleryEditAction(); },
                         [this] {
                             if (hasEdit()) {
                                 const auto edit = _footer->edit;
                                 edit();
                             }
                         });
    }
}

void GalleryChromeBar::setTopBar(std::optional<GalleryTopBar> bar) {
    _top = std::move(bar);
    place(parentWidget() ? parentWidget()->size() : size());
    update();
}

void GalleryChromeBar::setFooter(std::optional<GalleryFooter> footer) {
    _captionScroll = 0;
    _footer = std::move(footer);
    place(parentWidget() ? parentWidget()->size() : size());
    update();
}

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

QRectF GalleryChromeBar::pillRect() const {
    if (!_top) {
        return {};
    }
    const QFontMetricsF title(designText().galleryTitle.font());
    const QFontMetricsF subtitle(designText().gallerySubtitle.font());
    const double text =
        std::max(title.horizontalAdvance(_top->title), subtitle.horizontalAdvance(_top->subtitle));
    const double left = kBarSide + kControl;
    const double room = std::max(0.0, width() - 2 * left - 16);
    const double w = std::min(room, std::max(kPillMinWidth, text + 2 * kPillPadding));
    return {(width() - w) / 2, 0, w, kControl};
}

double GalleryChromeBar::barHeight(double width) const {
    if (_edge == Edge::top) {
        return kControl;
    }
    if (!hasCaption() && !hasEdit()) {
        return 0;
    }
    const double row = hasEdit() ? kEditRowPadding + kControl + kEditRowPadding : 0;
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
    return {(width() - kControl) / 2, 12 + captionBoxHeight(width()) + kEditRowPadding, kControl,
            kControl};
}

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
    if (range <= 0 || event->modifiers().testFlag(Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const double step = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * 40
                                                     : double(event->pixelDelta().y());
    _captionScroll = std::clamp(_captionScroll - step, 0.0, range);
    update();
    event->accept();
}

void GalleryChromeBar::place(QSize size) {
    const QMarginsF& insets = _shell.chrome().insets();
    const double h = barHeight(size.width());
    QRect geometry;
    if (_edge == Edge::top) {
        const double y = insets.top() - _shell.chromeMotion().topShift();
        geometry = QRect(0, static_cast<int>(std::lround(y)), size.width(), static_cast<int>(h));
    } else {
        const double y = size.height() - h + _shell.chromeMotion().bottomShift();
        geometry = QRect(0, static_cast<int>(std::lround(y)), size.width(),
                         static_cast<int>(std::ceil(h)));
    }
    if (geometry != this->geometry()) {
        setGeometry(geometry);
    }
    const bool takes = chromeTakesTaps(opacity()) && (_edge == Edge::top ? bool(_top) : h > 0);
    setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
    // The controls are there for the keyboard and the reader while the bars are shown or
    // showing; hidden bars offer nothing to either.
    const bool shown = _shell.chrome().visible();
    const auto at = [shown](bool present, const QRectF& rect) {
        return shown && present ? rect : QRectF();
    };
    vexo::placeSpot(_backSpot, at(bool(_top), backRect()));
    vexo::placeSpot(_pillSpot, at(bool(_top), pillRect()));
    vexo::placeSpot(_moreSpot, at(_top && _top->more, moreRect()));
    vexo::placeSpot(_editSpot, at(hasEdit(), editRect()));
    update();
}

void GalleryChromeBar::paintGlass(QPainter& painter, const QRectF& rect) const {
    QPainterPath pill;
    pill.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.save();
    painter.setClipPath(pill, Qt::IntersectClip);
    const QRectF inShell(mapTo(&_shell, rect.topLeft().toPoint()), rect.size());
    const QImage backdrop = _shell.glassBackdrop(inShell);
    if (!backdrop.isNull()) {
        painter.drawImage(rect, backdrop);
    }
    painter.fillPath(pill, designColors().palette().mediaGlass);
    painter.restore();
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
    const double scroll = std::min(_captionScroll, captionScrollRange());
    painter.drawText(text.adjusted(0, -scroll, 0, 1e6),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *_footer->caption);
}

void GalleryChromeBar::mousePressEvent(QMouseEvent* event) {
    // The bars take their clicks: a click on the pill does nothing and never reaches the photo.
    event->accept();
    if (event->button() == Qt::LeftButton && editRect().contains(event->position())) {
        _editPressed = true;
        update();
    }
}

void GalleryChromeBar::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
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

// ---------------------------------------------------------------------------------------------
// Shell

// The flying picture, over everything else of the gallery; it takes no input.
class GalleryView::FlightLayer final : public QWidget {
public:
    explicit FlightLayer(GalleryView& shell) : QWidget(&shell), _shell(shell) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_shell.flightLive()) {
            return;
        }
        const auto frame = _shell.flight().frame(std::nullopt, QRectF(rect()));
        if (!frame) {
            return;
        }
        QPainter painter(this);
        vexo::paintFlightFrame(painter, *frame);
    }

private:
    GalleryView& _shell;
};

GalleryView::GalleryView(GalleryArgs args, GalleryViewHooks hooks, QWidget* parent)
    : QWidget(parent)
    , _args(std::move(args))
    , _hooks(std::move(hooks))
    , _centralIndex(clampToItems(_args.startIndex, static_cast<int>(_args.items.size())))
    , _pointerWatch(*this, vexo::GestureArea::Behavior::translucent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    _chrome.setInsets(chromeInsetsFor(QMarginsF()));
    _pointerWatch.onPointer = [this](const vexo::PointerEvent& event) {
        if (event.isStart()) {
            _pointers.insert(event.pointer);
        } else if (event.isEnd()) {
            _pointers.erase(event.pointer);
        }
        _pointerCount.setValue(static_cast<int>(_pointers.size()));
    };

    _pager = new GalleryPagerView(*this, _args.items, _args.startIndex, nullptr);
    _carrier = new vexo::DismissCarrier(
        _pager, _dragOffset, _blockOuter, [this] { dismiss(); }, this);
    _topBar = new GalleryChromeBar(GalleryChromeBar::Edge::top, *this, this);
    _footer = new GalleryChromeBar(GalleryChromeBar::Edge::bottom, *this, this);
    _flightLayer = new FlightLayer(*this);
    _flight.repaint = [this] { update(); };
    _flight.afterFrame = [](std::function<void()> run) {
        vexo::frameTicker().afterNextFrame(std::move(run));
    };

    _subscriptions =
        vexo::Emitter::subscribe({&_zoomed, &_pointerCount}, [this] { recomputeBlockOuter(); });
    const auto chrome = vexo::Emitter::subscribe({&_chromeMotion, &_dragOffset}, [this] {
        _topBar->place(size());
        _footer->place(size());
        update();
    });
    const auto central = vexo::Emitter::subscribe({&_centralIndex}, [this] {
        rebuildChrome();
        contentMoved();
    });
    _subscriptions = [a = std::move(_subscriptions), chrome, central] {
        central();
        chrome();
        a();
    };
    rebuildChrome();
}

GalleryView::~GalleryView() {
    if (_subscriptions) {
        _subscriptions();
    }
    _flight.repaint = nullptr;
    // The pages go first: they withdraw from the zoomed flag.
    delete _carrier;
    _carrier = nullptr;
}

void GalleryView::recomputeBlockOuter() {
    _blockOuter.setValue(_zoomed.value() || _pointerCount.value() >= 2);
}

void GalleryView::rebuildChrome() {
    const int index = _centralIndex.value();
    std::optional<GalleryTopBar> top = _args.topBar;
    std::optional<GalleryFooter> footer = _args.footer;
    if (_args.topBarFor) {
        if (auto built = _args.topBarFor(index)) {
            top = std::move(built);
        }
    }
    if (_args.footerFor) {
        if (auto built = _args.footerFor(index)) {
            footer = std::move(built);
        }
    }
    _topBar->setTopBar(std::move(top));
    _footer->setFooter(std::move(footer));
}

void GalleryView::setFlightLive() {
    _flightLive = true;
}

vexo::SurfacePaint
GalleryView::surfacePaint(QWidget& page, bool central, const QRectF& media, bool ready,
                          const std::function<void(QPainter&, QPointF)>& paintMedia) {
    if (!central || !_flightLive) {
        return vexo::SurfacePaint::self;
    }
    const QRectF global(page.mapTo(this, QPoint(0, 0)) + media.topLeft(), media.size());
    return _flight.surfacePaint(global, ready, [&] {
        QImage capture(media.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        if (capture.isNull()) {
            return capture;
        }
        capture.fill(Qt::transparent);
        QPainter into(&capture);
        paintMedia(into, -media.topLeft());
        return capture;
    });
}

void GalleryView::dismiss() {
    if (_hooks.dismiss) {
        _hooks.dismiss();
    }
}

void GalleryView::chooseSpeed(double rate, std::function<void(double)> chosen) {
    if (_hooks.chooseSpeed) {
        _hooks.chooseSpeed(rate, std::move(chosen));
    }
}

void GalleryView::contentMoved() {
    ++_glassGeneration;
    if (_topBar) {
        _topBar->update();
    }
}

void GalleryView::paintBackdropUnder(QPainter& painter, const QRectF& area) {
    const double flight = flightOpacity();
    painter.fillRect(area, withOpacity(designColors().palette().media,
                                       galleryBackdropOpacity(_dragOffset.value()) * flight));
    if (GalleryPhotoPage* page = _pager->photoAt(_centralIndex.value())) {
        const QPoint at = page->mapTo(this, QPoint(0, 0));
        painter.save();
        painter.setClipRect(QRectF(at, page->size()));
        page->paintMedia(painter, at);
        painter.restore();
    } else if (GalleryVideoPage* video = _pager->videoAt(_centralIndex.value())) {
        const QPoint at = video->mapTo(this, QPoint(0, 0));
        painter.save();
        painter.setClipRect(QRectF(at, video->size()));
        video->paintMedia(painter, at);
        painter.restore();
    }
}

QImage GalleryView::glassBackdrop(const QRectF& area) {
    const std::pair<int, int> key(static_cast<int>(area.x()) * 4096 + static_cast<int>(area.y()),
                                  static_cast<int>(area.width()) * 4096 +
                                      static_cast<int>(area.height()));
    if (const auto found = _glassGenerations.find(key);
        found != _glassGenerations.end() && found->second == _glassGeneration) {
        return _glass[key];
    }
    // Blurred with what lies around it, so the pill's edges take their colour from beyond.
    const double margin = 2 * kGlassSigma;
    const QRectF around = area.adjusted(-margin, -margin, margin, margin);
    QImage under(around.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    if (under.isNull()) {
        return {};
    }
    under.fill(Qt::transparent);
    {
        QPainter painter(&under);
        painter.translate(-around.topLeft());
        paintBackdropUnder(painter, around);
    }
    const QImage blurred = vexo::blurImage(under, kGlassSigma, vexo::BlurEdge::clamp);
    QImage cut = blurred.copy(
        QRect(QPoint(static_cast<int>(margin), static_cast<int>(margin)), area.size().toSize()));
    _glass[key] = cut;
    _glassGenerations[key] = _glassGeneration;
    return cut;
}

void GalleryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double flight = flightOpacity();
    painter.fillRect(rect(), withOpacity(designColors().palette().media,
                                         galleryBackdropOpacity(_dragOffset.value()) * flight));
}

void GalleryView::layoutChildren() {
    _carrier->setGeometry(rect());
    _topBar->place(size());
    _footer->place(size());
    _flightLayer->setGeometry(rect());
    _flightLayer->raise();
}

void GalleryView::resizeEvent(QResizeEvent*) {
    layoutChildren();
    contentMoved();
}

void GalleryView::showEvent(QShowEvent*) {
    setFocus(Qt::OtherFocusReason);
}

bool GalleryView::focusNextPrevChild(bool next) {
    // The bars hide while one looks at the media; the keyboard brings them back to reach them.
    // (Not when a control that had the focus is hiding with them: that hands the focus on.)
    if (!_chrome.visible() && QApplication::focusWidget() == this) {
        _chrome.setVisible(true);
        layoutChildren();
    }
    return QWidget::focusNextPrevChild(next);
}

void GalleryView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        _pager->model().goToPrevious();
        event->accept();
        return;
    case Qt::Key_Right:
        _pager->model().goToNext();
        event->accept();
        return;
    case Qt::Key_Space:
        if (GalleryVideoPage* video = _pager->videoAt(_centralIndex.value())) {
            video->togglePlay();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (event->modifiers() == Qt::NoModifier) {
            dismiss();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tovik
