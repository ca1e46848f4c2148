#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/media/editors/crop_gestures.h"
#include "vexo/src/media/editors/draw_gestures.h"
#include "vexo/src/media/editors/entity_layer.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;

namespace vexo {

// The band the edit field centres in: from the top safe-area inset down to the tool chrome
// lifted by the keyboard; never of negative height.
QRectF textEditFieldBand(QSizeF area, double topInset, double chromeHeight, double keyboardLift);

// While a label is being edited: the picture dimmed (a tap there ends the edit) and an editable
// copy of the label, upright and centred above the keyboard and the chrome, at the size the label
// has on screen. Typing changes the label live; input methods compose in place and only
// committed text reaches the label. Without an edit it is hidden and takes no pointers.
class TextEditOverlay final : public QWidget {
public:
    TextEditOverlay(EntityLayer* layer, ValueEmitter<double>& chromeHeight, CropCamera& camera,
                    ViewerCamera& viewer, CropImageLayer* crop, std::function<void()> tapOutside,
                    QWidget* parent = nullptr);
    ~TextEditOverlay() override;

    // The edit field (reused for every edit) and where it sits.
    QTextEdit* field() const { return _field; }
    QRectF fieldBand() const { return _band; }
    // View pixels per label pixel of the edited label.
    double viewScale() const { return _viewScale; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layerChanged();
    void rebuild();
    void fieldEdited();

    EntityLayer* _layer;
    ValueEmitter<double>& _chromeHeight;
    CropCamera& _camera;
    ViewerCamera& _viewer;
    CropImageLayer* _crop;
    std::function<void()> _tapOutside;
    QTextEdit* _field;
    std::optional<QString> _seenEditing;
    bool _syncing = false;
    QRectF _band;
    QRectF _content;
    double _viewScale = 1.0;
    QPainterPath _pill;
    std::optional<QColor> _pillColour;
    Unsubscribe _unsubscribe;
    ListenerId _insetsListener{};
};

} // namespace vexo
