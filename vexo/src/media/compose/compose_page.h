#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/compose/compose_close_flight.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/compose/compose_page_model.h"
#include "vexo/src/media/compose/crop_tool_screen.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/compose/tool_chrome.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/media/media_flight.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vexo {

// The tools an item opens as screens: the crop tool, and the draw tool through `draw` (the draw
// tool screen unless a caller puts another in; none leaves the Draw command dimmed).
class ScreenComposeTools final : public ComposeTools {
public:
    using DrawTool = std::function<QCoro::Task<bool>(ComposeEntry&)>;
    ScreenComposeTools() : _draw(openDrawToolScreen) {}
    explicit ScreenComposeTools(DrawTool draw) : _draw(std::move(draw)) {}

    QCoro::Task<bool> crop(ComposeEntry& entry) override;
    QCoro::Task<bool> draw(ComposeEntry& entry) override;
    bool canDraw() const { return static_cast<bool>(_draw); }

private:
    DrawTool _draw;
};

// The page on which photos and videos are captioned, cropped, trimmed and muted before they go
// to whoever opened it: the items one at a time between a close button and the bottom strip
// (page dots, the trim track of a video, the caption, the tool commands, Confirm for an avatar).
// Enter sends, Escape closes; Left and Right move between items. Its result is the list handed
// to the submit callback, none when it was closed. Closing after a send, the item in view flies
// into the view the callback names for it (the new message bubble) while the page fades.
class ComposePage final : public ResultScreen<std::vector<ComposeResult>>, public Emitter {
public:
    ComposePage(std::vector<XMediaPtr> media, ComposePageModel::Submit onSubmit,
                ComposePageModel::Options options, std::shared_ptr<ScreenComposeTools> tools = {});
    // On the entries the picker keeps per asset: what is captioned and edited here stays with
    // them when the page closes without sending.
    ComposePage(std::vector<std::shared_ptr<ComposeEntry>> borrowed,
                ComposePageModel::Submit onSubmit, ComposePageModel::Options options,
                std::shared_ptr<ScreenComposeTools> tools = {});
    ~ComposePage() override;

    ComposePageModel& model() { return *_model; }
    ScreenComposeTools& tools() { return *_tools; }

    void onPush() override;
    // Back on top (a tool closed): the item goes back between the page's bars.
    void onActive() override;
    void onRemoved() override;
    bool closesOnEscape() const override { return true; }
    QWidget* buildPresenter(QWidget* parent) override;
    TransitionFrame buildTransition(const ScreenSlot& slot) const override;

    // While the page closes after a send: the flying picture in this frame of the route; none
    // otherwise.
    using CloseFrame = ComposeCloseFrame;
    const std::optional<CloseFrame>& closeFrame() const { return _closeFrame; }

    // The flight between the item's thumbnail (the picker's tile) and the page while it opens
    // and while it closes without sending; null when the page has no origin or after a send
    // that flies into a new bubble.
    MediaFlight* tileFlight() const;
    // What the backdrop and the bars fade with: the tile flight's progress, else 1.
    double chromeOpacity() const;

    void handleSubmit();
    void handleCancel();
    QCoro::Task<void> openCrop();
    QCoro::Task<void> openDraw();

private:
    // The flight into the view now showing the item in view, when the callback named one.
    void startCloseFlight();
    // Hides the thumbnail the item in view stands for (its picker tile; once sent, its new
    // bubble) while the page shows it.
    void syncHideSlot() const;
    void releaseHideSlot();
    // Follows the route's animation with the tile flight.
    void stepTileFlight(const ScreenSlot& slot);
    // The thumbnail the item in view flies back into, in the page's coordinates; none after a
    // send or while it is not on screen.
    std::optional<FlightSource> closeTile() const;
    QRectF inPage(const QRectF& windowRect) const;

    std::unique_ptr<ComposePageModel> _model;
    std::shared_ptr<ScreenComposeTools> _tools;
    std::unique_ptr<ComposeCloseFlight> _closeFlight;
    std::unique_ptr<MediaFlight> _tileFlight;
    // Stepped by the route's animation, which asks for the transition in every frame.
    mutable std::optional<CloseFrame> _closeFrame;
    mutable std::shared_ptr<HideSlot> _hideSlot;
    std::optional<ListenerId> _indexListener;
    // The page's widgets use its items: they go first, wherever the host keeps them.
    QPointer<QWidget> _view;
};

} // namespace vexo
