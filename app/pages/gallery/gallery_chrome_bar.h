#pragma once

#include "app/pages/gallery/gallery_shell.h"
#include "app/widgets/message/assets/gallery_handoff.h"

#include <QWidget>

#include <optional>

namespace vexo {
class ReaderSpot;
} // namespace vexo

namespace tovik {

// The gallery's bars: the top bar (Back, the glass pill with the title and the subtitle, More)
// and the footer with the caption and, for a photo the chat lets the user edit, the Edit button
// centred under it; faded and slid by the chrome's motion.
class GalleryChromeBar final : public QWidget {
public:
    enum class Edge { top, bottom };
    GalleryChromeBar(Edge edge, GalleryShell& shell, QWidget* parent);

    void setTopBar(std::optional<GalleryTopBar> bar);
    void setFooter(std::optional<GalleryFooter> footer);
    const std::optional<GalleryTopBar>& topBar() const { return _top; }
    const std::optional<GalleryFooter>& footer() const { return _footer; }
    // Where the controls sit, in the bar.
    QRectF backRect() const;
    QRectF moreRect() const;
    QRectF pillRect() const;
    // The footer's Edit button; empty when the footer has none.
    QRectF editRect() const;
    // Lays the bar out over the gallery of `size` with its current shift.
    void place(QSize size);
    double opacity() const;
    // How far a caption too tall for its box is scrolled up, in pixels.
    double captionScroll() const { return _captionScroll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double barHeight(double width) const;
    double captionHeight(double width) const;
    double captionScrollRange() const;
    bool hasCaption() const;
    bool hasEdit() const;
    // The caption's box in the footer: its text, clipped to the largest box.
    double captionBoxHeight(double width) const;
    void paintGlass(QPainter& painter, const QRectF& rect) const;

    Edge _edge;
    GalleryShell& _shell;
    std::optional<GalleryTopBar> _top;
    std::optional<GalleryFooter> _footer;
    double _captionScroll = 0;
    bool _editPressed = false;
    // Where the keyboard and assistive technology reach the painted controls.
    vexo::ReaderSpot* _backSpot = nullptr;
    vexo::ReaderSpot* _moreSpot = nullptr;
    vexo::ReaderSpot* _pillSpot = nullptr;
    vexo::ReaderSpot* _editSpot = nullptr;
};

} // namespace tovik
