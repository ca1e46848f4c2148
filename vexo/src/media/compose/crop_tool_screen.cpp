#include "vexo/src/media/compose/crop_tool_screen.h"

#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/crop_rotation_dial.h"
#include "vexo/src/media/editors/editor.h"
#include "vexo/src/media/editors/overshoot_spring_curve.h"
#include "vexo/src/media/media_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace vexo {

namespace {

// The crop tool's content: the editor's scene above its controls, on black. Keys go to the
// tool: Enter is Done (Escape, the screen's, is Cancel).
class CropToolView final : public QWidget {
public:
    CropToolView(Editor& editor, ToolTransition& transition,
                 std::function<void(QSize, int)> publish, std::function<void()> done,
                 QWidget* parent);

protected:
    void resizeEvent(QResizeEvent*) override;
    // The keys are the tool's from the moment it shows, not the compose page's left under it.
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(QSize, int)> _publish;
    std::function<void()> _done;
    QWidget* _presenter = nullptr;
    QWidget* _controls = nullptr;
};

CropToolView::CropToolView(Editor& editor, ToolTransition& transition,
                           std::function<void(QSize, int)> publish, std::function<void()> done,
                           QWidget* parent)
    : QWidget(parent), _publish(std::move(publish)), _done(std::move(done)) {
    setObjectName(QStringLiteral("CropTool"));
    setFocusPolicy(Qt::StrongFocus);
    _presenter = editor.buildPresenter(this);
    auto* chrome = new AnimatedToolChrome(transition, this);
    chrome->setChild(editor.buildControls(chrome));
    _controls = chrome;
}

void CropToolView::resizeEvent(QResizeEvent*) {
    const int controlsHeight = _controls->sizeHint().height();
    _presenter->setGeometry(0, 0, width(), std::max(0, height() - controlsHeight));
    _controls->setGeometry(0, height() - controlsHeight, width(), controlsHeight);
    _publish(size(), controlsHeight);
}

void CropToolView::showEvent(QShowEvent*) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != this && !isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
}

void CropToolView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

void CropToolView::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        _done();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace

CropToolScreen::CropToolScreen(std::shared_ptr<ComposeEntry> entry)
    : _entry(std::move(entry)), _layer(*_entry->cropLayer()) {
    _transitionListener = _transition.addListener([this] { followTransition(); });
    // The strokes and labels show under the crop, as they will be cut with the picture.
    auto* drawing = dynamic_cast<ComposePictureDrawing*>(_entry->drawing());
    _editor = makeCropEditor(
        _entry->camera(), _layer, [this] { cancel(); }, [this] { apply(); },
        drawing ? &drawing->picture().drawing() : nullptr,
        drawing ? &drawing->picture().entities() : nullptr);
}

CropToolScreen::~CropToolScreen() {
    delete _view.data();
    _transition.removeListener(_transitionListener);
    if (_confirms) {
        _confirms();
    }
    if (_editor) {
        _editor->dispose();
    }
}

void CropToolScreen::onPush() {
    _layer.saveSnapshot();
    _layer.suspendBackdropForTransition();
    _confirms = vexo::subscribe(_layer.confirmTick(), [this] {
        if (!_done && !popped()) {
            _entry->refitCamera(Curve(OvershootSpringCurve()), CropImageLayer::kSettleDuration);
        }
    });
}

void CropToolScreen::onActive() {}

TransitionFrame CropToolScreen::buildTransition(const ScreenSlot& slot) const {
    // The page stays in place; its chrome follows the route, and the picture keeps its place.
    _transition.follow(slot);
    return {};
}

// Once the opening has run, a route that moves back (a back gesture dragging the tool away)
// turns the crop back towards how it was, step by step; one that returns brings the edit back.
void CropToolScreen::followTransition() {
    if (_done || popped()) {
        return;
    }
    const double value = _transition.value();
    if (!_backdropRestored) {
        if (value >= 1) {
            _backdropRestored = true;
            _layer.restoreBackdropAfterTransition();
        }
        return;
    }
    _layer.driveSnapshotRevert(value);
}

void CropToolScreen::onDetach() {
    if (!_done) {
        _done = true;
        _layer.restoreSnapshotAnimated();
    }
    ResultScreen<bool>::onDetach();
}

QWidget* CropToolScreen::buildPresenter(QWidget* parent) {
    _view = new CropToolView(
        *_editor, _transition,
        [this](QSize page, int controlsHeight) { publishFitRect(page, controlsHeight); },
        [this] { apply(); }, parent);
    return _view;
}

void CropToolScreen::publishFitRect(QSize page, int controlsHeight) {
    const double top =
        std::max(MediaHost::isInstalled() ? MediaHost::current().insets().viewPadding().top : 0.0,
                 ComposeEntry::kFitMargin);
    _entry->setFitRect(
        QRectF(QPointF(ComposeEntry::kFitMargin, top),
               QPointF(page.width() - ComposeEntry::kFitMargin,
                       page.height() - controlsHeight - CropRotationDial::kBandHeight)));
}

void CropToolScreen::apply() {
    if (_done) {
        return;
    }
    _done = true;
    pop(true);
}

void CropToolScreen::cancel() {
    if (_done) {
        return;
    }
    _done = true;
    _layer.restoreSnapshotAnimated();
    pop(false);
}

} // namespace vexo
