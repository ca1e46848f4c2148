#pragma once

#include "app/models/gallery/gallery_pager_model.h"
#include "app/pages/gallery/gallery_shell.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

class QPainter;

namespace vexo {
class DismissCarrier;
} // namespace vexo

namespace tovik {

class GalleryPhotoPage;
class GalleryVideoPage;

// What the pager reaches of the gallery beyond what its pages do: the carrier that a drag past
// the ends hands over to, the central index it reports, and what keeps the pages still.
class GalleryPagerShell : public GalleryShell {
public:
    virtual vexo::DismissCarrier& carrier() = 0;
    virtual vexo::ValueEmitter<int>& centralIndex() = 0;
    // A zoomed photo or two fingers down: the photo takes the drags.
    virtual vexo::ValueEmitter<bool>& blockOuter() = 0;
    virtual int pointerCount() const = 0;
};

// The pages side by side, a 40 px gap between neighbours, the content lagging 16 % behind its
// slot; at most the three pages around the centre are alive. Drags, swipes, wheel notches and
// the pages' own hand-overs turn them.
class GalleryPagerView final : public QWidget {
public:
    GalleryPagerView(GalleryPagerShell& shell, const std::vector<GalleryItem>& items,
                     int startIndex, QWidget* parent);
    ~GalleryPagerView() override;

    GalleryPagerModel& model() { return _model; }
    QWidget* pageAt(int index) const;
    GalleryPhotoPage* photoAt(int index) const;
    GalleryVideoPage* videoAt(int index) const;
    // Paints the media of the page at `index`, if it is alive, where that page lies in `target`.
    void paintMediaOf(int index, QPainter& painter, const QWidget& target) const;
    // Plays or pauses the page at `index` when it is a video; false otherwise.
    bool togglePlayOf(int index) const;
    // The live pages' indices, in order.
    std::vector<int> livePages() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();

    GalleryPagerShell& _shell;
    const std::vector<GalleryItem>& _items;
    GalleryPagerModel _model;
    std::map<int, QPointer<QWidget>> _pages;
    vexo::GestureArea _area;
    vexo::DragRecognizer _drag{vexo::DragAxis::horizontal};
    vexo::Unsubscribe _subscriptions;
};

} // namespace tovik
