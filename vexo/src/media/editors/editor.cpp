/*
 * Hosts one editing session: layers and other emitters feed change notices into the editor, which
 * passes them on, and the scene widget repaints itself in answer. The presenter stacks the scene,
 * the gesture component and the overlays in one box, while the tool panel is built separately for
 * the host to place. Disposing first releases the owned objects, then the editor's own emitter
 * state.
 */
#include "vexo/src/media/editors/editor.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

namespace vexo {

namespace {

// Paints the editor's scene over its whole box and repaints when the editor notifies.
class EditorScene final : public QWidget {
public:
    EditorScene(Editor& editor, QWidget* parent) : QWidget(parent), _editor(&editor) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _unsubscribe = subscribe(editor, [this] { update(); });
    }
    ~EditorScene() override { _unsubscribe(); }

protected:
    // A paint event can still arrive once the editor is disposed, so nothing is asked of the scene
    // painter then.
    void paintEvent(QPaintEvent*) override {
        if (_editor->disposed()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        _editor->scenePainter().paint(painter, size());
    }

private:
    Editor* _editor;
    Unsubscribe _unsubscribe;
};

// Keeps every child the size of the stack.
class EditorFillStack final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Geometry is set only here, so a child added later keeps its own until the next resize.
    void resizeEvent(QResizeEvent* event) override {
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child)) {
                widget->setGeometry(QRect(QPoint(), event->size()));
            }
        }
    }
};

} // namespace

Editor::Editor(EditorPart controls, EditorPart gestures, std::vector<EditorPart> overlays,
               std::shared_ptr<ScenePainter> scenePainter)
    : _controls(std::move(controls))
    , _gestures(std::move(gestures))
    , _overlays(std::move(overlays))
    , _scenePainter(std::move(scenePainter)) {}

Editor::~Editor() {
    dispose();
}

void Editor::add(EditLayer& layer) {
    addDispose(vexo::subscribe(layer, [this] { notifyListeners(); }));
    _layers.push_back(&layer);
    notifyListeners();
}

void Editor::repaintOn(Emitter& source) {
    addDispose(vexo::subscribe(source, [this] { notifyListeners(); }));
}

QWidget* Editor::buildPresenter(QWidget* parent) const {
    auto* stack = new EditorFillStack(parent);
    // Qt stacks later siblings on top, so creation order is the layering: scene, gestures,
    // overlays.
    new EditorScene(const_cast<Editor&>(*this), stack);
    if (_gestures) {
        _gestures(stack);
    }
    for (const EditorPart& overlay : _overlays) {
        overlay(stack);
    }
    return stack;
}

QWidget* Editor::buildControls(QWidget* parent) const {
    return _controls ? _controls(parent) : nullptr;
}

void Editor::dispose() {
    if (disposed()) {
        return;
    }
    // The list is emptied before the loop starts, so it no longer names these objects while they
    // are being disposed.
    for (Disposable* object : std::exchange(owned, {})) {
        object->dispose();
    }
    Emitter::dispose();
}

} // namespace vexo
