#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/compose/tool_chrome.h"
#include "vexo/src/media/editors/draw_tool.h"
#include "vexo/src/navi/screen.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {

// The strokes and labels of one compose item, kept by the item from the first opening of the
// draw tool on, so they survive closing and reopening it.
class ComposePictureDrawing final : public ComposeDrawing {
public:
    explicit ComposePictureDrawing(QImage source);

    PictureDrawing& picture() const { return *_picture; }

    bool hasStrokes() const override;
    bool hasTexts() const override;
    // Value copies of the finished strokes (settled) and of the labels not being typed.
    LayerPainting snapshot() const override;

private:
    std::unique_ptr<PictureDrawing> _picture;
};

// The draw tool over an item of the compose page: the draw editor on the item's own drawing and
// labels, over its crop and through its camera. It answers true when the drawing was applied; a
// cancel (Escape, the cancel button, or a pop from elsewhere) puts strokes and labels back as
// they were when the tool opened.
class DrawToolScreen final : public ResultScreen<bool>, public Emitter {
public:
    static constexpr std::chrono::milliseconds kTransition{200};
    // Space kept between the picture and the page's sides.
    static constexpr double kFitMargin = 16;

    DrawToolScreen(std::shared_ptr<ComposeEntry> entry, ComposePictureDrawing& drawing);
    ~DrawToolScreen() override;

    DrawTool& tool() { return *_tool; }

    void onDetach() override;
    std::chrono::milliseconds transitionDuration() const override { return kTransition; }
    QWidget* buildPresenter(QWidget* parent) override;
    TransitionFrame buildTransition(const ScreenSlot& slot) const override;
    // The route's animation as the tool follows it.
    const ToolTransition& transition() const { return _transition; }

private:
    void publishFitRect(QSize page, int chromeHeight);
    void followTransition();

    // Held while the tool shows: the drawing, the crop and the camera it uses are the entry's.
    const std::shared_ptr<ComposeEntry> _entry;
    std::unique_ptr<DrawTool> _tool;
    // The tool's widgets use the editor: they go first, wherever the host keeps them.
    QPointer<QWidget> _view;
    bool _detached = false;
    DrawImageLayer& _drawing;
    bool _opened = false;
    // Stepped by the route's animation, which asks for the transition in every frame.
    mutable ToolTransition _transition;
    ListenerId _transitionListener{};
};

// Opens the draw tool on `entry` through the media host's router (the item's drawing is made on
// the first opening) and answers whether the drawing was applied.
QCoro::Task<bool> openDrawToolScreen(ComposeEntry& entry);

} // namespace vexo
