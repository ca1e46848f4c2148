/*
 * Assembles the crop editor from a row of buttons, a gesture surface, two overlays and a painter,
 * tied together by one crop layer and one camera. The buttons act on the layer, and its
 * notifications bring the mirror state and the aspect lock back to the row. The painter draws the
 * crop layer, then the rotation dial, then strokes and labels from the other layers, so those
 * edits stay visible while cropping. The layers and the camera are not owned and must outlive the
 * editor; the drawing and entity layers may be null.
 */
#include "vexo/src/media/editors/crop_editor.h"

#include "vexo/src/media/editors/crop_area_overlay.h"
#include "vexo/src/media/editors/crop_rotation_dial.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/media/touch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

namespace vexo {

namespace {

constexpr int kCropIconSize = 28;

// One of the crop icons drawn in `colour` at the device pixel ratio of `ratio`.
QPixmap cropIcon(const QString& name, const QColor& colour, double ratio) {
    const int side = qRound(kCropIconSize * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(QStringLiteral(":/assets/media/%1.svg").arg(name)).render(&painter);
    // Keeps the alpha of the drawn icon and replaces its colour, so the colours inside the SVG
    // have no effect.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// A ratio as its smallest whole sides: 0.8 reads "4:5".
QString ratioText(double widthPerHeight) {
    // The first height that gives a whole width is also the lowest form: 0.8 yields 0.8, 1.6, 2.4
    // and 3.2 before 4.0 at height 5. A ratio with no match up to 32, such as 1.91, falls through
    // to the decimal text.
    for (int height = 1; height <= 32; ++height) {
        const double width = widthPerHeight * height;
        // The tolerance grows with the height because multiplying also scales the rounding error
        // in the ratio.
        if (std::abs(width - std::round(width)) < 1e-6 * height) {
            return QStringLiteral("%1:%2").arg(std::lround(width)).arg(height);
        }
    }
    return QString::number(widthPerHeight, 'g', 3);
}

} // namespace

CropControls::CropControls(Actions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    // These point into the member _actions, not the moved-from parameter, so they stay valid for
    // the row's lifetime. Handlers, controls, icons and icon names share one order; a new button
    // has to be added at the same index in each.
    const std::array<std::function<void()>*, 5> handlers{
        &_actions.cancel, &_actions.rotate, &_actions.mirror, &_actions.aspect, &_actions.done};
    for (std::size_t i = 0; i < _icons.size(); ++i) {
        // Space goes between the buttons alone, so cancel and done sit at the two ends.
        if (i > 0) {
            row->addStretch(1);
        }
        auto* icon = new QLabel;
        icon->setFixedSize(kCropIconSize, kCropIconSize);
        // Lets presses on the picture through to the Touch around it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        _icons[i] = icon;
        auto* touch = new Touch(icon, this);
        touch->setPadding(QMargins(12, 12, 12, 12));
        touch->setPressedOpacity(0.5);
        touch->setPressedDelta(0);
        touch->setOnTap([handler = handlers[i]] {
            if (*handler) {
                (*handler)();
            }
        });
        static constexpr std::array<MediaControl, 5> controls{
            MediaControl::cancel, MediaControl::rotate, MediaControl::mirror,
            MediaControl::aspectRatio, MediaControl::done};
        // The name is a callable, so it reads the aspect lock when asked: a locked 0.8 adds ",
        // 4:5" to the control's name, and without a lock the name stands alone.
        ReaderNode node{.name =
                            [this, control = controls[i]] {
                                const QString name = MediaHost::current().controlName(control);
                                return control == MediaControl::aspectRatio && _aspect
                                           ? name + QStringLiteral(", ") + ratioText(*_aspect)
                                           : name;
                            },
                        .press =
                            [handler = handlers[i]] {
                                if (*handler) {
                                    (*handler)();
                                }
                            }};
        if (i == 2) {
            // Mirror is a toggle: the reader says whether the picture is mirrored.
            node.role = QAccessible::CheckBox;
            node.checked = [this] { return _mirrored; };
        }
        coverForReader(*touch, std::move(node));
        row->addWidget(touch);
    }
    paintIcons();
}

void CropControls::setMirrored(bool mirrored) {
    // The row is updated on each layer notification, so this check avoids drawing the SVG icons
    // again when the mirror state is unchanged.
    if (mirrored == _mirrored) {
        return;
    }
    _mirrored = mirrored;
    paintIcons();
}

void CropControls::paintIcons() {
    static const std::array<const char*, 5> names{"cropCancel", "cropRotate", "cropMirror",
                                                  "cropAspect", "cropDone"};
    const MediaHost& host = MediaHost::current();
    const double ratio = devicePixelRatioF();
    for (std::size_t i = 0; i < _icons.size(); ++i) {
        const bool tinted = i == 2 && _mirrored;
        _icons[i]->setPixmap(
            cropIcon(QString::fromLatin1(names[i]), tinted ? host.brand() : host.onMedia(), ratio));
    }
}

CropScenePainter::CropScenePainter(CropCamera& camera, CropImageLayer& layer,
                                   DrawImageLayer* drawing, EntityLayer* entities)
    : _camera(camera), _layer(layer), _drawing(drawing), _entities(entities) {}

void CropScenePainter::paint(QPainter& painter, QSizeF size) {
    const QTransform& m = _camera.value();
    _layer.paintViewport(painter, m);
    const double s = m.m11();
    // The code below divides by the scale, so without a positive one the dial and the edits are
    // left out.
    if (s <= 0) {
        return;
    }
    painter.save();
    painter.setTransform(m, true);
    // The view's rectangle in source units: with s = 2, dx = 100 and a width of 500 it runs from
    // -50 to 200 across. The 1 / s passed to the dial is the size of one view unit in the same
    // units.
    const QRectF visible(QPointF(-m.dx() / s, -m.dy() / s),
                         QPointF((size.width() - m.dx()) / s, (size.height() - m.dy()) / s));
    paintCropRotationDial(painter, _layer.crop(), visible, _layer.renderRotate(), 1 / s);
    painter.restore();
    paintEdits(painter, m);
}

void CropScenePainter::paintEdits(QPainter& painter, const QTransform& camera) {
    const bool strokes = _drawing != nullptr && _drawing->hasAppliedEdits();
    const bool labels = _entities != nullptr && !_entities->isEmpty();
    if (!strokes && !labels) {
        return;
    }
    // Qt applies the transform set last to a point first. A stroke point is therefore moved so
    // that the image's centre is the origin, transformed, moved back and then sent through the
    // camera. Without the two shifts, a rotation or flip would turn about the top left corner.
    const QSizeF half = _layer.imageSize() / 2;
    painter.save();
    painter.setTransform(camera, true);
    painter.translate(half.width(), half.height());
    // The committed transform, not the animated one the picture is painted with.
    painter.setTransform(_layer.imageTransform().matrix(), true);
    painter.translate(-half.width(), -half.height());
    // Strokes come first, so labels lie over them.
    if (strokes) {
        _drawing->paintStrokesOnly(painter, _layer.imageSize());
    }
    if (labels) {
        _entities->paintEntitiesOnly(painter, _layer.imageSize());
    }
    painter.restore();
}

std::unique_ptr<Editor> makeCropEditor(CropCamera& camera, CropImageLayer& layer,
                                       std::function<void()> cancel, std::function<void()> apply,
                                       DrawImageLayer* drawing, EntityLayer* entities) {
    // The preset index lives as long as this editor.
    auto preset = std::make_shared<int>(0);
    EditorPart controls = [&layer, preset, cancel = std::move(cancel),
                           apply = std::move(apply)](QWidget* parent) -> QWidget* {
        CropControls::Actions actions;
        // Copied rather than moved, so this part can be called again to build another row.
        actions.cancel = cancel;
        actions.rotate = [&layer] { layer.rotate90(); };
        actions.mirror = [&layer] { layer.flipHorizontal(); };
        // The index advances before use, so the first tap applies preset 1, and after the last
        // preset it wraps to 0. It is shared through the pointer, so a row built later carries on
        // from the same preset.
        actions.aspect = [&layer, preset] {
            *preset = (*preset + 1) % static_cast<int>(kCropAspectPresets.size());
            layer.setAspectRatio(kCropAspectPresets[*preset]);
        };
        actions.done = apply;
        auto* row = new CropControls(std::move(actions), parent);
        auto follow = [row, &layer] {
            row->setMirrored(layer.imageTransform().flip < 0);
            row->setAspect(layer.aspectLock());
        };
        // Gives the new row the layer's present mirror state and aspect lock without waiting for a
        // change.
        follow();
        const Unsubscribe unsubscribe = subscribe(layer, follow);
        // The callback holds a bare pointer to the row, so the subscription has to end with the
        // row; a later layer change would otherwise reach a destroyed widget.
        QObject::connect(row, &QObject::destroyed, [unsubscribe] { unsubscribe(); });
        return row;
    };
    EditorPart gestures = [&layer, &camera](QWidget* parent) -> QWidget* {
        return new CropGestures(layer, camera, parent);
    };
    std::vector<EditorPart> overlays{
        [&layer, &camera](QWidget* parent) -> QWidget* {
            return new CropRotationDial(layer, camera, parent);
        },
        [&layer, &camera](QWidget* parent) -> QWidget* {
            return new CropAreaOverlay(layer, camera, parent);
        },
    };
    auto editor = std::make_unique<Editor>(
        std::move(controls), std::move(gestures), std::move(overlays),
        std::make_shared<CropScenePainter>(camera, layer, drawing, entities));
    editor->add(layer);
    if (drawing != nullptr) {
        editor->add(*drawing);
    }
    if (entities != nullptr) {
        editor->add(*entities);
    }
    // The camera is not among the layers added above, so its movements are hooked up separately to
    // repaint the scene.
    editor->repaintOn(camera);
    return editor;
}

} // namespace vexo
