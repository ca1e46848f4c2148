#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/compose/tool_chrome.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class CropImageLayer;
class Editor;

// The crop tool over an item of the compose page: the crop editor on the item's own crop layer
// and camera. It answers true when the crop was applied; a cancel (or a pop from elsewhere)
// puts the crop back as it was when the tool opened.
class CropToolScreen final : public ResultScreen<bool>, public Emitter {
public:
    explicit CropToolScreen(std::shared_ptr<ComposeEntry> entry);
    ~CropToolScreen() override;

    void onPush() override;
    void onDetach() override;
    void onActive() override;
    bool closesOnEscape() const override { return true; }
    QWidget* buildPresenter(QWidget* parent) override;
    TransitionFrame buildTransition(const ScreenSlot& slot) const override;

    void apply();
    void cancel();
    // The route's animation as the tool follows it.
    const ToolTransition& transition() const { return _transition; }

private:
    void publishFitRect(QSize page, int controlsHeight);
    void followTransition();

    // Held while the tool shows: the layer it edits is the entry's.
    const std::shared_ptr<ComposeEntry> _entry;
    CropImageLayer& _layer;
    std::unique_ptr<Editor> _editor;
    // The tool's widgets use the editor: they go first, wherever the host keeps them.
    QPointer<QWidget> _view;
    Unsubscribe _confirms;
    bool _done = false;
    bool _backdropRestored = false;
    // Stepped by the route's animation, which asks for the transition in every frame.
    mutable ToolTransition _transition;
    ListenerId _transitionListener{};
};

} // namespace vexo
