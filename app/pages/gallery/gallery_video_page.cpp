#include "app/pages/gallery/gallery_video_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/gallery/gallery_geometry.h"
#include "app/pages/gallery/gallery_shell.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/reader_node.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kSideInset = 16;
constexpr double kRowTravel = 52;

// The page never waits for a settings call, and a failed one changes nothing it shows.
QCoro::Task<void> quietly(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

GalleryVideoPage::GalleryVideoPage(const GalleryItem& item,
                                   std::shared_ptr<GalleryItemController> controller,
                                   GalleryShell& shell, QWidget* parent)
    : QWidget(parent)
    , _item(item)
    , _shell(shell)
    , _controller(std::move(controller))
    , _preview([this] { update(); })
    , _thumb([this] { update(); })
    , _area(*this, vexo::GestureArea::Behavior::opaque) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (_item.flightSource) {
        if (const auto source = _item.flightSource()) {
            _still = source->snapshot;
        }
    }
    if (_still.isNull()) {
        // No tile to take the picture from: the message's own pictures stand in for it.
        if (_item.previewBytes) {
            _preview.setBytes(*_item.previewBytes);
        }
        if (_item.thumb) {
            _thumb.setProvider(_item.thumb);
        }
    }
    if (_item.videoController) {
        _video = _item.videoController();
    }
    if (!_video) {
        // Nothing to fetch: the page stays on its picture with the spinner.
        _video = std::make_unique<VideoPlayerGalleryVideoController>(
            [](std::int64_t) { return GalleryVideoAttachment{}; });
    }
    _model = std::make_unique<GalleryVideoPageModel>(*_controller, *_video, _item.loop);
    _model->setChrome(&_shell.chrome());

    _disc = new VideoStatusDisc(this);
    _disc->opacity = [this] { return _shell.flightOpacity(); };
    _discSpot =
        new vexo::ReaderSpot({.role = QAccessible::Button,
                              .name =
                                  [this] {
                                      return _model->centerStatus() == CenterStatusState::pause
                                                 ? l10n().galleryPause()
                                                 : l10n().galleryPlay();
                                  },
                              .press = [this] { togglePlay(); }},
                             this);
    _discSpot->hide();
    _scrubber = new VideoScrubberPanel(
        *_video, _shell, [this] { return 1 - chromeSlide(_controlsMotion.layout()); }, this);
    _scrubber->drag().seek = [this](VideoMillis at) { vexo::detach(quietly(_video->seekTo(at))); };
    _scrubber->drag().onStart = [this] { _model->scrubStarted(); };
    _scrubber->drag().onEnd = [this] { _model->scrubEnded(); };
    VideoActionRow::Hooks hooks;
    hooks.share = _item.more.share;
    hooks.edit = _item.edit;
    hooks.remove = _item.more.remove;
    // Drawn as the chat supplies it: the desktop has no floating player to hand over to.
    hooks.pictureInPicture = [] {};
    hooks.speed = [this] { chooseSpeed(); };
    _row = new VideoActionRow(*_video, _shell, std::move(hooks), this);

    _tap.onTapUp = [this](QPointF position) { _tapUpAt = position; };
    _tap.onTap = [this] {
        const CenterStatusState status = _model->centerStatus();
        if ((status == CenterStatusState::play || status == CenterStatusState::pause) &&
            discRect().contains(_tapUpAt)) {
            _model->tapCenterPlayPause();
            return;
        }
        if (const auto edge = tapEdgeOf(_tapUpAt, size())) {
            const auto& turn =
                *edge == GalleryTapEdge::right ? _controller->goToNext : _controller->goToPrevious;
            if (turn) {
                turn();
            }
            return;
        }
        _model->tapVideoArea();
    };
    _area.add(_tap);

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { followFocus(now); });

    const auto model = vexo::subscribe(*_model, [this] { sync(); });
    const auto motion = vexo::subscribe(_controlsMotion, [this] { placeFooter(); });
    const auto insets = vexo::subscribe(_shell.chrome(), [this] { placeFooter(); });
    _subscriptions = [model, motion, insets] {
        model();
        motion();
        insets();
    };
    sync();
}

GalleryVideoPage::~GalleryVideoPage() {
    // The focus moves as the page's widgets go, after its model.
    disconnect(qApp, nullptr, this, nullptr);
    if (_subscriptions) {
        _subscriptions();
    }
    delete _view.data();
    _model.reset();
    _video.reset();
}

void GalleryVideoPage::setParallax(double parallax) {
    if (parallax != _parallax) {
        _parallax = parallax;
        sync();
    }
}

QRectF GalleryVideoPage::mediaRect() const {
    std::optional<QSizeF> size;
    if (_item.pixelSize) {
        size = QSizeF(*_item.pixelSize);
    } else if (_video->isInitialized()) {
        size = QSizeF(_video->aspectRatio(), 1.0);
    } else if (!_still.isNull()) {
        size = QSizeF(_still.size());
    }
    return fitRect(size, rect()).translated(_parallax, 0);
}

QRectF GalleryVideoPage::discRect() const {
    return {QPointF((width() - VideoStatusDisc::kSize) / 2 + _parallax,
                    (height() - VideoStatusDisc::kSize) / 2),
            QSizeF(VideoStatusDisc::kSize, VideoStatusDisc::kSize)};
}

void GalleryVideoPage::togglePlay() {
    _model->tapCenterPlayPause();
}

void GalleryVideoPage::chooseSpeed() {
    const QPointer<GalleryVideoPage> self(this);
    _shell.chooseSpeed(_video->baseRate(), [self](double rate) {
        if (self) {
            vexo::detach(quietly(self->_video->setBaseRate(rate)));
        }
    });
}

void GalleryVideoPage::sync() {
    _controls.setVisible(_model->autoHide().visible());
    if (_video->isInitialized()) {
        if (!_view) {
            _view = _video->buildVideoWidget(this);
            if (_view) {
                _view->setAttribute(Qt::WA_TransparentForMouseEvents);
                _view->lower();
                _view->setVisible(!_flightCovers);
            }
        }
    } else if (_view) {
        delete _view.data();
    }
    if (_view) {
        _view->setGeometry(mediaRect().toAlignedRect());
    }
    _disc->setStatus(_model->centerStatus(), _video->loadingProgress());
    const QRectF disc = discRect();
    _disc->move(static_cast<int>(std::lround(disc.left() - (_disc->width() - disc.width()) / 2)),
                static_cast<int>(std::lround(disc.top() - (_disc->height() - disc.height()) / 2)));
    _disc->raise();
    // The disc is a control only while it offers Play or Pause.
    const CenterStatusState status = _model->centerStatus();
    const bool offers = status == CenterStatusState::play || status == CenterStatusState::pause;
    vexo::placeSpot(_discSpot, offers ? discRect() : QRectF());
    placeFooter();
    update();
}

void GalleryVideoPage::placeFooter() {
    const double slide = chromeSlide(_controlsMotion.layout());
    const double inset = _shell.chrome().insets().bottom();
    const int w = std::max(0, static_cast<int>(width() - 2 * kSideInset));
    const int x = static_cast<int>(std::lround(kSideInset + _parallax));
    const double rowBottom = -kRowTravel + (inset + kRowTravel) * slide;
    const double scrubberBottom = (inset + kRowTravel) * slide;
    const int h = static_cast<int>(VideoScrubberPanel::kHeight);
    _row->setGeometry(x, static_cast<int>(std::lround(height() - rowBottom - h)), w, h);
    _scrubber->setGeometry(x, static_cast<int>(std::lround(height() - scrubberBottom - h)), w, h);
    const double opacity = chromeOpacity(_controlsMotion.alpha(), _shell.dragOffset().value());
    _row->setVisible(opacity > 0.01);
    _row->setAttribute(Qt::WA_TransparentForMouseEvents, !chromeTakesTaps(opacity));
    _scrubber->setAttribute(Qt::WA_TransparentForMouseEvents, slide < 0.5);
    // The scrubber is there for the keyboard while the controls are shown or showing; on its
    // way to the line it collapses to, Tab no longer stops there.
    const bool scrubs = _controls.visible();
    if (!scrubs && _scrubber->hasFocus()) {
        vexo::handFocusUp(*_scrubber);
    }
    _scrubber->setFocusPolicy(scrubs ? Qt::TabFocus : Qt::NoFocus);
    _row->raise();
    _scrubber->raise();
    _row->update();
    _scrubber->update();
}

void GalleryVideoPage::paintMedia(QPainter& painter, QPointF offset) const {
    if (_view) {
        _view->render(&painter, (offset + _view->pos()).toPoint(), QRegion(),
                      QWidget::DrawChildren);
    } else if (!_still.isNull()) {
        vexo::drawCovering(painter, _still, mediaRect().translated(offset));
    } else {
        paintPoster(painter, mediaRect().translated(offset));
    }
}

void GalleryVideoPage::paintPoster(QPainter& painter, const QRectF& box) const {
    const Palette& palette = designColors().palette();
    const bool preview = !_preview.image().isNull();
    if (preview) {
        _preview.paint(painter, box, PreviewFit::contain);
    }
    if (const QImage& thumb = _thumb.image(); !thumb.isNull()) {
        const QSizeF fitted = QSizeF(thumb.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), thumb);
    } else if (!preview) {
        constexpr double kGlyph = 36;
        icons().paint(
            painter, DesignIcons::video,
            QRectF(box.center() - QPointF(kGlyph / 2, kGlyph / 2), QSizeF(kGlyph, kGlyph)),
            withAlpha(palette.onMedia, 0.5));
    }
}

void GalleryVideoPage::followFlight(bool selfPainted) {
    if (_flightCovers == !selfPainted) {
        return;
    }
    _flightCovers = !selfPainted;
    // The player's view is a widget of its own: while the flight draws the media it must not
    // show around the flying picture. Shown or hidden after this paint, not during it.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<GalleryVideoPage>(this)] {
            if (self && self->_view) {
                self->_view->setVisible(!self->_flightCovers);
            }
        },
        Qt::QueuedConnection);
}

void GalleryVideoPage::followFocus(QWidget* now) {
    const bool holds = now && isAncestorOf(now);
    if (holds == _focusHolds) {
        return;
    }
    _focusHolds = holds;
    AutoHideController& autoHide = _model->autoHide();
    if (holds) {
        autoHide.suspend();
    } else {
        autoHide.resume();
        autoHide.poke();
    }
}

void GalleryVideoPage::resizeEvent(QResizeEvent*) {
    sync();
}

void GalleryVideoPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Whatever the video shows is its real content, so the flight lands on it at once.
    const vexo::SurfacePaint mode =
        _shell.surfacePaint(*this, _controller->isCentral(), mediaRect(), true,
                            [this](QPainter& into, QPointF at) { paintMedia(into, at); });
    followFlight(mode == vexo::SurfacePaint::self);
    if (mode == vexo::SurfacePaint::covered) {
        return;
    }
    if (mode == vexo::SurfacePaint::fading) {
        painter.setOpacity(_shell.flightProgress());
    }
    if (_view && !_view->isVisible()) {
        // The player's view shows from the next frame on.
        paintMedia(painter, QPointF());
    }
    const Palette& palette = designColors().palette();
    if (_video->state() == PlayerState::errored) {
        const QString text = galleryVideoErrorText(l10n(), _video->error());
        const QPointF centre = rect().center() + QPointF(_parallax, 0);
        icons().paint(painter, DesignIcons::error, QRectF(centre - QPointF(16, 28), QSizeF(32, 32)),
                      palette.onMedia);
        painter.setPen(palette.onMedia);
        painter.setFont(designText().galleryCaption.font());
        painter.drawText(QRectF(0, centre.y() + 12, width(), 40).translated(_parallax, 0),
                         Qt::AlignHCenter | Qt::AlignTop, text);
        return;
    }
    if (!_view) {
        paintMedia(painter, QPointF());
    }
}

} // namespace tovik
