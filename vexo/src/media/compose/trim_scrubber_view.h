#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/compose/trim_scrubber_model.h"

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>

namespace vexo {

class ComposeVideo;

// The filmstrip's decoded frames, keyed by the byte buffers they came from (held here, so a key
// can never be reused by another buffer). Each buffer is decoded once, off the UI thread; past
// 100 pictures the table starts over.
class FilmstripFrames : public PublicEmitter, public HasWeak {
public:
    static constexpr std::size_t kMaxPictures = 100;

    // The picture of `frame`, or a null image while it decodes (or when it does not).
    QImage pictureOf(const TrimScrubberModel::Frame& frame);

private:
    std::map<TrimScrubberModel::Frame, QImage> _decoded;
};

// The bar under a video on the compose page: the mute button, then the filmstrip with its two
// trim handles and the playhead, all painted; drags on the filmstrip go to the model.
class TrimScrubberView final : public QWidget {
public:
    static constexpr int kMuteSide = 36;

    TrimScrubberView(TrimScrubberModel& model, ComposeVideo& video, FilmstripFrames& frames,
                     QWidget* parent = nullptr);
    ~TrimScrubberView() override;

    QSize sizeHint() const override;
    // The filmstrip's area (handles included) in this widget.
    QRect trackRect() const;
    QRect muteRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintTrack(QPainter& painter, const QRectF& area) const;
    void paintMute(QPainter& painter) const;
    double trackX(const QPointF& point) const;

    TrimScrubberModel& _model;
    ComposeVideo& _video;
    FilmstripFrames& _frames;
    Unsubscribe _unsubscribe;
    bool _dragging = false;
};

} // namespace vexo
