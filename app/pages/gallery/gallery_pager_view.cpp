#include "app/pages/gallery/gallery_pager_view.h"

#include "app/pages/gallery/gallery_photo_page.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "vexo/src/media/dismiss_carrier.h"

#include <cmath>
#include <set>

namespace tovik {

GalleryPagerView::GalleryPagerView(GalleryPagerShell& shell, const std::vector<GalleryItem>& items,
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

void GalleryPagerView::paintMediaOf(int index, QPainter& painter, const QWidget& target) const {
    QWidget* page = pageAt(index);
    if (!page) {
        return;
    }
    const QPoint at = page->mapTo(&target, QPoint(0, 0));
    painter.save();
    painter.setClipRect(QRectF(at, page->size()));
    if (auto* photo = dynamic_cast<GalleryPhotoPage*>(page)) {
        photo->paintMedia(painter, at);
    } else if (auto* video = dynamic_cast<GalleryVideoPage*>(page)) {
        video->paintMedia(painter, at);
    }
    painter.restore();
}

bool GalleryPagerView::togglePlayOf(int index) const {
    GalleryVideoPage* video = videoAt(index);
    if (video) {
        video->togglePlay();
    }
    return video != nullptr;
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

} // namespace tovik
