#include "vexo/src/media/compose/draw_tool_screen.h"

#include "vexo/src/media/editors/editor.h"
#include "vexo/src/media/editors/editor_insets.h"
#include "vexo/src/media/editors/paint_layer.h"
#include "vexo/src/media/editors/stroke_painter.h"
#include "vexo/src/media/editors/text_entity_painter.h"
#include "vexo/src/media/media_host.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo {
namespace {

// What a finished stroke looks like in the output, taken by value.
struct PaintedStroke {
    Stroke stroke;
    QColor color;
};

// The draw tool's content: the editor's scene over the whole page, its controls along the
// bottom, on black. The controls ride above the keyboard and keep clear of the bottom safe area,
// following the media host's insets while the tool shows. Keys go to the tool.
class DrawToolView final : public QWidget {
public:
    DrawToolView(DrawTool& tool, ToolTransition& transition,
                 std::function<void(QSize, int)> publish, QWidget* parent)
        : QWidget(parent), _tool(tool), _publish(std::move(publish)) {
        setObjectName(QStringLiteral("DrawTool"));
        setFocusPolicy(Qt::StrongFocus);
        _presenter = tool.editor().buildPresenter(this);
        auto* chrome = new AnimatedToolChrome(transition, this);
        chrome->setChild(tool.editor().buildControls(chrome));
        _controls = chrome;
        if (MediaHost::isInstalled()) {
            _insets = &MediaHost::current().insets();
            _insetsListener = _insets->addListener([this] { layOut(); });
        }
    }
    ~DrawToolView() override {
        if (_insets) {
            _insets->removeListener(_insetsListener);
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { layOut(); }
    void showEvent(QShowEvent*) override { setFocus(); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
    void keyPressEvent(QKeyEvent* event) override {
        if (!_tool.handleKey(event->key(), event->modifiers())) {
            QWidget::keyPressEvent(event);
        }
    }

private:
    void layOut() {
        const double lift = _insets ? editorKeyboardLift() : 0.0;
        // The chrome keeps the bottom safe area free below its controls and stands on the
        // keyboard; the label field and the size slider add the keyboard themselves.
        const int safeBelow = int(std::ceil(_insets ? editorSafeAreaBottom() : 0.0));
        const int raised = int(std::ceil(std::isnan(lift) ? 0.0 : lift));
        const int controlsHeight = _controls->sizeHint().height();
        _presenter->setGeometry(rect());
        _controls->setGeometry(0, height() - raised - safeBelow - controlsHeight, width(),
                               controlsHeight);
        _controls->raise();
        _tool.chromeHeight().setValue(controlsHeight + safeBelow);
        _publish(size(), controlsHeight + safeBelow);
    }

    DrawTool& _tool;
    std::function<void(QSize, int)> _publish;
    QWidget* _presenter = nullptr;
    QWidget* _controls = nullptr;
    MediaInsets* _insets = nullptr;
    ListenerId _insetsListener{};
};

} // namespace

// ---- the drawing an item keeps

ComposePictureDrawing::ComposePictureDrawing(QImage source)
    : _picture(std::make_unique<PictureDrawing>(std::move(source))) {}

bool ComposePictureDrawing::hasStrokes() const {
    return _picture->drawing().hasAppliedEdits();
}

bool ComposePictureDrawing::hasTexts() const {
    return !_picture->entities().isEmpty();
}

LayerPainting ComposePictureDrawing::snapshot() const {
    DrawImageLayer& drawing = _picture->drawing();
    drawing.settleAnimations();
    std::vector<PaintedStroke> strokes;
    for (std::size_t i = 0; i < drawing.strokes().size(); ++i) {
        strokes.push_back({drawing.strokes()[i], drawing.strokeColorFor(i)});
    }
    const EntityLayer& entities = _picture->entities();
    std::vector<TextEntity> labels;
    for (const TextEntity& entity : entities.entities()) {
        if (entity.id != entities.editingId()) {
            labels.push_back(entity);
        }
    }
    const QSizeF size = drawing.imageSize();
    return [strokes = std::move(strokes), labels = std::move(labels), size](QPainter& painter) {
        if (!strokes.empty()) {
            // Strokes in a layer of their own, so the eraser clears strokes and never the picture.
            PaintLayer layer(painter, QRectF(QPointF(0, 0), size));
            if (!layer.isEmpty()) {
                const StrokePainter painterOfStrokes(size);
                for (const PaintedStroke& painted : strokes) {
                    painterOfStrokes.paint(layer.painter(), painted.stroke.points,
                                           {painted.stroke.brush, painted.color,
                                            painted.stroke.thickness, 1, &painted.stroke});
                }
                layer.finish();
            }
        }
        for (const TextEntity& label : labels) {
            paintTextEntity(painter, label, size);
        }
    };
}

// ---- the draw tool

DrawToolScreen::DrawToolScreen(std::shared_ptr<ComposeEntry> entry, ComposePictureDrawing& drawing)
    : _entry(std::move(entry)), _drawing(drawing.picture().drawing()) {
    _transitionListener = _transition.addListener([this] { followTransition(); });
    _tool = std::make_unique<DrawTool>(drawing.picture(), _entry->camera(), _entry->cropLayer(),
                                       [this](bool applied) {
                                           if (!_detached && !popped()) {
                                               pop(applied);
                                           }
                                       });
}

DrawToolScreen::~DrawToolScreen() {
    delete _view.data();
    _transition.removeListener(_transitionListener);
    _tool.reset();
}

void DrawToolScreen::onDetach() {
    // A pop from elsewhere (back) is a cancel.
    _detached = true;
    if (!_tool->isClosed()) {
        _tool->cancel();
    }
    ResultScreen<bool>::onDetach();
}

QWidget* DrawToolScreen::buildPresenter(QWidget* parent) {
    _view = new DrawToolView(
        *_tool, _transition,
        [this](QSize page, int chromeHeight) { publishFitRect(page, chromeHeight); }, parent);
    return _view;
}

TransitionFrame DrawToolScreen::buildTransition(const ScreenSlot& slot) const {
    // The page stays in place; its chrome follows the route, and the picture keeps its place.
    _transition.follow(slot);
    return {};
}

// Once the opening has run, a route that moves back (a back gesture dragging the tool away)
// fades the strokes drawn since the tool opened with it; one that returns brings them back.
void DrawToolScreen::followTransition() {
    if (_detached || _tool->isClosed() || popped()) {
        return;
    }
    const double value = _transition.value();
    if (!_opened) {
        _opened = value >= 1;
        return;
    }
    _drawing.driveSnapshotRevert(value);
}

void DrawToolScreen::publishFitRect(QSize page, int chromeHeight) {
    const double top = MediaHost::isInstalled() ? editorSafeAreaTop() : 0.0;
    const QRectF rect(QPointF(kFitMargin, std::max(top, kFitMargin)),
                      QPointF(page.width() - kFitMargin, page.height() - chromeHeight));
    _entry->setFitRect(rect);
    _tool->setFitRect(rect);
}

QCoro::Task<bool> openDrawToolScreen(ComposeEntry& entry) {
    XRouter* router = MediaHost::isInstalled() ? MediaHost::current().router() : nullptr;
    if (!router || !entry.source()) {
        co_return false;
    }
    if (!dynamic_cast<ComposePictureDrawing*>(entry.drawing())) {
        entry.setDrawing(std::make_shared<ComposePictureDrawing>(*entry.source()));
    }
    auto& drawing = static_cast<ComposePictureDrawing&>(*entry.drawing());
    auto pushed = router->push(std::make_shared<DrawToolScreen>(entry.shared_from_this(), drawing));
    const std::optional<bool> applied = co_await std::move(pushed);
    co_return applied.value_or(false);
}

} // namespace vexo
