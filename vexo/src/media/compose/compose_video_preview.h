#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/video_edit_values.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <optional>

namespace vexo {

class ComposeEntry;
class TextureRegistry;
class XVideoPlayerController;

// Where the frames of a cropped video land on the page: a frame laid out at the poster's pixel
// size goes through the crop (poster pixels into output pixels), is cut to the output size, and
// is placed by the entry's output camera, exactly where a photo's composed picture would be.
struct CroppedVideoPreview {
    // Poster pixels into output pixels (the output camera takes them on to the page).
    static QTransform posterToOutput(const VideoCropGeometry& crop);
    // What is kept of the frame, in output pixels.
    static QRectF outputRect(const VideoCropGeometry& crop);
};

// The video of a compose item as it will be sent: the player's frames through the item's crop
// and with its drawing and text laid over them, and the play disc while it does not play.
// It covers the whole page and takes no pointer; the page moves it with a drag through
// `setPlacement`.
class ComposeVideoPreview final : public QWidget {
public:
    static constexpr int kPlayDisc = 50;

    // Without a registry: the host's.
    ComposeVideoPreview(ComposeEntry& entry, XVideoPlayerController& player, QWidget* parent,
                        TextureRegistry* registry = nullptr);
    ~ComposeVideoPreview() override;

    // The page's own move (a drag to dismiss, a page turn) on top of where the video sits.
    void setPlacement(const QTransform& placement);
    // Where the video shows on the page now; empty before the player knows the clip.
    QRectF shownRect() const;
    // The video as shown, cut to its rect (for the closing flight).
    QImage shownPicture();
    // The item's drawing as it goes with the video (the stored overlay), in poster pixels;
    // null without one.
    const QImage& overlay() const { return _overlay; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The crop the frames go through; none while the frame is shown whole.
    const VideoCropGeometry* shownCrop() const;
    QRectF wholeRect() const;
    void paintVideo(QPainter& painter);
    void refreshOverlay();
    const QImage& uprightFrame();

    ComposeEntry& _entry;
    Weak<XVideoPlayerController> _player;
    Weak<ComposeEntry> _watched;
    QPointer<TextureRegistry> _registry;
    std::optional<ListenerId> _playerListener;
    std::optional<ListenerId> _entryListener;
    std::optional<ListenerId> _cameraListener;
    QTransform _placement;
    QImage _lastFrame;
    QImage _upright;
    int _uprightTurns = -1;
    QImage _overlay;
    QString _overlayPath;
};

} // namespace vexo
