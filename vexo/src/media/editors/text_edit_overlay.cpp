/*
 * Keeps a plain-text field over the label being edited and carries changes both ways. A
 * notification from the layer, the chrome height, a camera or the crop runs layerChanged, which
 * loads the text once per edit, and then rebuild, which derives the field's geometry, font and
 * colours and the pill from the label. Typing runs fieldEdited, which writes the text back to the
 * layer. Painting relies on the values rebuild stored, so whatever moves the label has to reach
 * rebuild first.
 */
#include "vexo/src/media/editors/text_edit_overlay.h"

#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/editor_insets.h"
#include "vexo/src/media/editors/entity_gestures.h"
#include "vexo/src/media/editors/text_entity_painter.h"
#include "vexo/src/media/media_host.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr QRgb kEditDim = 0x66000000;

Qt::Alignment fieldAlignment(TextEntityAlign align) {
    switch (align) {
    case TextEntityAlign::left:
        return Qt::AlignLeft;
    case TextEntityAlign::right:
        return Qt::AlignRight;
    case TextEntityAlign::center:
        break;
    }
    return Qt::AlignHCenter;
}

} // namespace

// With a height of 800, a top inset of 40, chrome of 200 and a lift of 300, the band is 260 high
// and centred at y = 170. With chrome of 600 the sum is -140, so the height is held at 0.
QRectF textEditFieldBand(QSizeF area, double topInset, double chromeHeight, double keyboardLift) {
    const double height = std::max(0.0, area.height() - chromeHeight - keyboardLift - topInset);
    return QRectF(0, topInset, area.width(), height);
}

TextEditOverlay::TextEditOverlay(EntityLayer* layer, ValueEmitter<double>& chromeHeight,
                                 CropCamera& camera, ViewerCamera& viewer, CropImageLayer* crop,
                                 std::function<void()> tapOutside, QWidget* parent)
    : QWidget(parent)
    , _layer(layer)
    , _chromeHeight(chromeHeight)
    , _camera(camera)
    , _viewer(viewer)
    , _crop(crop)
    , _tapOutside(std::move(tapOutside)) {
    _field = new QTextEdit(this);
    _field->setAcceptRichText(false);
    _field->setFrameShape(QFrame::NoFrame);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->viewport()->setAutoFillBackground(false);
    _field->setAttribute(Qt::WA_TranslucentBackground);
    _field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // The label's own padding is added in rebuild; a document margin would shift the text off the
    // pill.
    _field->document()->setDocumentMargin(0);
    _field->installEventFilter(this);
    QObject::connect(_field, &QTextEdit::textChanged, this, [this] { fieldEdited(); });
    hide();
    // Without a layer nothing is subscribed and the widget stays hidden; the destructor tests the
    // same condition.
    if (_layer == nullptr) {
        return;
    }
    std::vector<Emitter*> sources{_layer, &_chromeHeight, &_camera, &_viewer};
    if (_crop != nullptr) {
        sources.push_back(_crop);
    }
    // The text is loaded before rebuild can show the field, so a new edit never appears with the
    // previous label's text.
    _unsubscribe = Emitter::subscribe(sources, [this] {
        layerChanged();
        rebuild();
    });
    _insetsListener = MediaHost::current().insets().addListener([this] { rebuild(); });
    layerChanged();
    rebuild();
}

TextEditOverlay::~TextEditOverlay() {
    if (_layer != nullptr) {
        _unsubscribe();
        MediaHost::current().insets().removeListener(_insetsListener);
    }
}

// Acts only when the edited id changes, so notifications during typing don't reset the text and
// cursor. The end of an edit is recorded too, which lets the same label load again when it is
// reopened.
void TextEditOverlay::layerChanged() {
    const std::optional<QString> editing = _layer->editingId();
    if (editing == _seenEditing) {
        return;
    }
    _seenEditing = editing;
    const TextEntity* entity = _layer->editingEntity();
    if (entity == nullptr) {
        return;
    }
    // setPlainText emits textChanged at once; the flag stops fieldEdited from writing the loaded
    // text back to the layer.
    _syncing = true;
    _field->setPlainText(entity->text);
    QTextCursor cursor = _field->textCursor();
    cursor.movePosition(QTextCursor::End);
    _field->setTextCursor(cursor);
    _syncing = false;
}

void TextEditOverlay::fieldEdited() {
    if (_syncing || _layer == nullptr || !_layer->editingId()) {
        return;
    }
    const QString text = _field->toPlainText();
    _layer->update(*_layer->editingId(), [&](TextEntity& e) { e.text = text; });
}

void TextEditOverlay::rebuild() {
    const TextEntity* entity = _layer != nullptr ? _layer->editingEntity() : nullptr;
    if (entity == nullptr) {
        hide();
        return;
    }
    const double top = editorSafeAreaTop();
    const double lift = editorKeyboardLift();
    // A NaN lift counts as no keyboard. Passed on, it would make std::max return 0 and collapse
    // the band.
    _band = textEditFieldBand(size(), top, _chromeHeight.value(), std::isnan(lift) ? 0 : lift);

    TextEntityLayout layout(*entity, _layer->imageSize());
    _pill = layout.pillPath();
    _pillColour = layout.pillColor();
    const double f = layout.fontSize();
    const double p = layout.padding();
    const double h = layout.size().height();
    // Upright, at the size the label has on screen.
    _viewScale = std::abs(entity->scale) * entityViewScale(_camera.value(), _viewer.value(), _crop);
    const double c = _viewScale;
    const QSizeF content(entity->width * c, h * c);
    _content = QRectF(_band.center() - QPointF(content.width() / 2, content.height() / 2), content);

    const TextEntityColors colours = resolveTextColors(entity->style, entity->colour);
    QFont font = labelFont(1);
    // The field's font has whole pixels: a 41 pixel label font at scale 0.5 gives 20.5, rounded to
    // 21. Qt accepts no pixel size below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f * c))));
    _field->setFont(font);
    QPalette palette = _field->palette();
    palette.setColor(QPalette::Text, colours.text);
    QColor selection = colours.text;
    selection.setAlphaF(0.3f);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, colours.text);
    palette.setColor(QPalette::Base, Qt::transparent);
    _field->setPalette(palette);
    QTextOption option = _field->document()->defaultTextOption();
    option.setAlignment(fieldAlignment(entity->align));
    _field->document()->setDefaultTextOption(option);
    // Padding is taken off the sides only, as the layout has none above or below. A width of 300,
    // padding of 9 and scale of 0.5 leave 141 for the text.
    const QRectF text(_content.left() + p * c, _content.top(),
                      std::max(1.0, (entity->width - 2 * p) * c), std::max(1.0, h * c));
    _field->setGeometry(text.toAlignedRect());
    // Raising and focusing happen only on showing, so later rebuilds during an edit don't take the
    // focus again.
    if (!isVisible()) {
        show();
        raise();
        _field->setFocus(Qt::OtherFocusReason);
    }
    update();
}

void TextEditOverlay::resizeEvent(QResizeEvent*) {
    if (_layer != nullptr) {
        rebuild();
    }
}

void TextEditOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(kEditDim));
    if (_pillColour && _layer != nullptr) {
        const TextEntity* entity = _layer->editingEntity();
        const double c = _viewScale;
        // The pill is in label pixels from the label's corner. Scaling before translating would
        // scale the view offset as well.
        painter.translate(_content.topLeft());
        painter.scale(c, c);
        if (entity != nullptr) {
            painter.fillPath(_pill, *_pillColour);
        }
    }
}

void TextEditOverlay::mousePressEvent(QMouseEvent* event) {
    // A press the field ignores propagates to this parent, so its position is tested before it
    // counts as outside.
    if (!_field->geometry().contains(event->position().toPoint()) && _tapOutside) {
        _tapOutside();
    }
}

bool TextEditOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && event->type() == QEvent::KeyPress && _layer != nullptr) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Returning true keeps the key from the field, so no line break is added. Plain Enter
        // passes through and starts a new line.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            _layer->endEdit();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            _layer->cancelEdit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vexo
