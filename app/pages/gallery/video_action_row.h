#pragma once

#include "app/models/gallery/gallery_video_controls.h"
#include "vexo/src/core/emitter.h"

#include <QWidget>

#include <functional>

namespace tovik {

class GalleryShell;

// The row under the scrubber: Share and Edit on the left, the pill with picture-in-picture and
// the speed in the middle, Delete on the right; each on glass.
class VideoActionRow final : public QWidget {
public:
    struct Hooks {
        std::function<void()> share;
        std::function<void()> edit;
        std::function<void()> pictureInPicture;
        std::function<void()> remove;
        std::function<void()> speed;
    };

    VideoActionRow(GalleryVideoController& video, GalleryShell& shell, Hooks hooks,
                   QWidget* parent);
    ~VideoActionRow() override;

    VideoActionRowLayout rowLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Places the buttons (which take the clicks and announce themselves) on the painted ones.
    void placeButtons();
    // Words the buttons' names in the current language; Speed says a rate other than 1x.
    void nameButtons();

    GalleryVideoController& _video;
    GalleryShell& _shell;
    Hooks _hooks;
    QWidget* _share = nullptr;
    QWidget* _edit = nullptr;
    QWidget* _pictureInPicture = nullptr;
    QWidget* _speed = nullptr;
    QWidget* _remove = nullptr;
    vexo::Unsubscribe _subscription;
};

} // namespace tovik
