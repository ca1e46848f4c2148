/*
 * Stacks the gallery's layers in one widget: the fading backdrop, the pager inside its dismiss
 * carrier, the two chrome bars and the flight layer. State moves through emitters: pointers and
 * zoom decide whether outer gestures are blocked, the drag offset and chrome motion re-place the
 * bars, and a new central index rebuilds their contents. Glass panels ask for a blurred copy of
 * what lies beneath them, which is reused until the content generation changes. Once a route has
 * marked the flight as live, its progress scales the backdrop and the central page paints as the
 * flight directs.
 */
#include "app/pages/gallery/gallery_view.h"

#include "app/core/design/design_colors.h"
#include "app/models/gallery/gallery_geometry.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/dismiss_carrier.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace tovik {
namespace {

constexpr double kGlassSigma = 20;

} // namespace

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

// The start index is clamped against the items already moved into _args, which works because _args
// is declared before _centralIndex. Child widgets are created from bottom to top, since Qt stacks
// later siblings above earlier ones.
GalleryView::GalleryView(GalleryArgs args, GalleryViewHooks hooks, QWidget* parent)
    : QWidget(parent)
    , _args(std::move(args))
    , _hooks(std::move(hooks))
    , _centralIndex(clampToItems(_args.startIndex, static_cast<int>(_args.items.size())))
    , _pointerWatch(*this, vexo::GestureArea::Behavior::translucent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    _chrome.setInsets(chromeInsetsFor(QMarginsF()));
    // Pointers are kept by id, so a repeated start counts once and an end for an unknown id
    // changes nothing. Two fingers down and one lifted gives the counts 1, 2, 1.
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
    // Folds the three subscriptions into one call that undoes them in reverse order. The first is
    // moved into the closure before the member is overwritten.
    _subscriptions = [a = std::move(_subscriptions), chrome, central] {
        central();
        chrome();
        a();
    };
    // Fills the bars for the opening page, whose index was set before the subscription above
    // existed.
    rebuildChrome();
}

// Listeners are cut before anything is destroyed, as they reach into the bars and this view. The
// carrier is deleted by hand because Qt would delete it only in the QWidget destructor, after the
// emitters held as members are gone.
GalleryView::~GalleryView() {
    if (_subscriptions) {
        _subscriptions();
    }
    _flight.repaint = nullptr;
    // The pages go first: they withdraw from the zoomed flag.
    delete _carrier;
    _carrier = nullptr;
}

// A zoomed page or a second finger blocks the outer gestures: one finger on an unzoomed page
// leaves them free, two fingers block them at any zoom.
void GalleryView::recomputeBlockOuter() {
    _blockOuter.setValue(_zoomed.value() || _pointerCount.value() >= 2);
}

// The per-page builders win over the fixed bars, but a builder that returns nothing for this index
// falls back to the fixed one.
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

// Nothing sets this back to false, so from here on the opacity follows the flight's progress, even
// after it has landed.
void GalleryView::setFlightLive() {
    _flightLive = true;
}

// The media rectangle is moved from page to gallery coordinates for the flight. The capture shifts
// the painting by the negated corner so the media starts at the image's origin: media at (0, 120)
// of size 400 by 300 is painted at offset (0, -120) into a 400 by 300 image. An empty size yields
// a null image.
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

// Raising the generation makes every cached glass image stale at once without freeing it; each is
// redone when next asked for. The top bar is still null while the constructor builds the pager,
// hence the check.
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
    _pager->paintMediaOf(_centralIndex.value(), painter, *this);
}

QImage GalleryView::glassBackdrop(const QRectF& area) {
    // Position and size are each packed into one integer with fractions dropped: a corner at (10,
    // 20) becomes 10 * 4096 + 20 = 40980.
    const std::pair<int, int> key(static_cast<int>(area.x()) * 4096 + static_cast<int>(area.y()),
                                  static_cast<int>(area.width()) * 4096 +
                                      static_cast<int>(area.height()));
    if (const auto found = _glassGenerations.find(key);
        found != _glassGenerations.end() && found->second == _glassGeneration) {
        return _glass[key];
    }
    // Blurred with what lies around it, so the pill's edges take their colour from beyond.
    const double margin = 2 * kGlassSigma;
    // With a sigma of 20 the margin is 40, so a 100 by 40 panel is painted and blurred as 180 by
    // 120, then cut back from (40, 40).
    const QRectF around = area.adjusted(-margin, -margin, margin, margin);
    QImage under(around.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    if (under.isNull()) {
        return {};
    }
    under.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read for blurring.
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

// Raising the flight layer last keeps it above the bars whatever was restacked before.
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
        // The bars have to be back before the base class looks for the next control, because Qt
        // skips hidden widgets.
        _chrome.setVisible(true);
        layoutChildren();
    }
    return QWidget::focusNextPrevChild(next);
}

// Keys not used here go to the base class, which leaves them for the parent: Space when the
// central page has nothing to toggle, and Escape with a modifier held.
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
        if (_pager->togglePlayOf(_centralIndex.value())) {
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
