#pragma once

#include "app/core/design/control_styles.h"
#include "app/l10n/phrase.h"
#include "app/widgets/fade_animation.h"
#include "app/widgets/outline_shape.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tovik {

class MotionToken;

enum class PressableState : unsigned {
    hovered = 1,
    pressed = 2,
    focused = 4,
    disabled = 8,
    selected = 16,
};
Q_DECLARE_FLAGS(PressableStates, PressableState)
Q_DECLARE_OPERATORS_FOR_FLAGS(PressableStates)

// The fill colour of `fill` in a set of interaction states, from the current palette.
QColor pressableFillColor(const PressableStyle& fill, PressableStates states);

// What assistive technology is told about a control.
struct PressableSemantics {
    bool button = false;
    std::optional<bool> enabled; // absent: not stated
    bool selected = false;
    QString label;
};

// The one tappable surface of the widget kit. It paints a fill in the control's shape whose
// colour follows the interaction states (hovered, pressed, focused, disabled, selected) and
// cross-fades between them with the motion tokens; it draws a focus ring while keyboard focus
// is shown, activates on click, Enter and Space, shows the pointing-hand cursor and a tooltip,
// and describes itself to assistive technology.
//
// It is also the tap target: with a minimum tap side the widget takes at least that much room
// each way, the visual sits centred in it, and the margin around the visual counts as the
// control.
//
// Controls paint their content in `paintContent` (leaf controls) or show a content widget
// (composed rows); the fill lies behind the content, except for fills that lie in front (the
// `image` fill, whose overlay darkens a picture).
class Pressable : public QWidget, public vexo::HasWeak {
    Q_OBJECT

public:
    using TapCallback = std::function<void()>;
    using AsyncTapCallback = std::function<QCoro::Task<void>()>;

    explicit Pressable(QWidget* parent = nullptr);
    ~Pressable() override;

    // A surface with neither a tap nor a long-press callback is disabled.
    void setOnTap(TapCallback onTap);
    // A tap whose work completes later: further taps are ignored until it has completed.
    void setOnTapAsync(AsyncTapCallback onTap);
    void setOnLongPress(TapCallback onLongPress);
    // The look of the fill (`fills::surface` by default); it must outlive the control.
    void setFill(const PressableStyle& fill);
    const PressableStyle& fill() const { return *_fill; }
    void setShape(OutlineShape shape);
    const OutlineShape& shape() const { return _shape; }
    // Draws the focus ring inside the outline (rows in lists) instead of outside it.
    void setRingInside(bool inside);
    // Tooltip text; also the label assistive technology reads. Worded again when the language
    // changes.
    void setTooltip(std::optional<Phrase> tooltip);
    QString tooltipText() const;
    void setSelected(std::optional<bool> selected);
    // Takes keyboard focus when first shown.
    void setAutofocus(bool autofocus);
    // The smallest side the control takes on screen; 0 for none.
    void setMinTapSide(double side);
    double minTapSide() const { return _minTapSide; }
    // Composed content: `content` (now owned by the surface) fills the visual rectangle.
    void setContent(QWidget* content);

    bool isActive() const;
    bool hasTapInFlight() const { return _tapInFlight; }
    PressableStates states() const { return _states; }
    PressableStates shownStates() const { return _shown; }
    // The fill colour on screen now, mid-fade included.
    QColor displayedFillColor() const;
    bool isFocusRingShown() const { return _shown.testFlag(PressableState::focused); }
    // Where the control's shape lies within the widget.
    QRectF visualRect() const;

    // Runs the tap, as a click or Enter would.
    void activate();
    virtual PressableSemantics semantics() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // The natural size of the visual, without the tap-target margin.
    virtual QSizeF visualSizeHint() const;
    virtual QSizeF visualMinimumSize() const { return visualSizeHint(); }
    // The visual's height for a given widget width.
    virtual double visualHeightForWidth(double width) const;
    // The visual's size within a widget of the given size: by default its hint, within reach.
    virtual QSizeF visualSizeIn(const QSizeF& widgetSize) const;
    // Painted under the fill, in the visual rectangle (a body colour, a disc with a shadow).
    virtual void paintBehind(QPainter& painter, const QRectF& visual);
    virtual void paintContent(QPainter& painter, const QRectF& visual);

    // While set the control keeps its look but takes no pointer input and no keyboard focus.
    void setInputAbsorbed(bool absorbed);
    bool isInputAbsorbed() const { return _absorbed; }
    // The mouse cursor over the control; none: the cursor of what lies beneath.
    virtual std::optional<Qt::CursorShape> cursorShape() const;
    // Re-reads the settings that subclasses derive (cursor, focus, states) after they changed.
    void settingsChanged();

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    class RingOverlay;
    class FrontLayer;
    friend class RingOverlay;
    friend class FrontLayer;

    static QCoro::Task<void> runAsyncTap(vexo::Weak<Pressable> self, AsyncTapCallback onTap);

    void syncStates();
    void setState(PressableState state, bool on);
    void applyStates(PressableStates next);
    void refreshInputPolicy();
    void cancelPress();
    void paintFront(QPainter& painter);
    void showFrontLayer();
    bool ringPaintedInside() const;
    void placeRing();
    QPainterPath ringPathIn(const QRectF& visual) const;

    TapCallback _onTap;
    AsyncTapCallback _onTapAsync;
    TapCallback _onLongPress;
    const PressableStyle* _fill = &fills::surface;
    OutlineShape _shape = RectBorder{};
    bool _ringInside = false;
    std::optional<Phrase> _tooltip;
    std::optional<bool> _selected;
    bool _autofocus = false;
    bool _autofocusDone = false;
    double _minTapSide = 0;
    QPointer<QWidget> _content;
    // The layers are kept as widgets: only the ring's own file knows their types.
    QPointer<QWidget> _front; // a FrontLayer, made with the first composed content
    QPointer<QWidget> _ring;  // a RingOverlay: a sibling, made when an outside ring first shows

    PressableStates _states;
    PressableStates _shown;
    FadeAnimation _fade;
    QColor _from;
    const MotionToken* _curve = nullptr;
    bool _pointerInside = false;
    bool _keyboardHighlight = false;
    bool _tapInFlight = false;
    bool _absorbed = false;
    bool _pressInside = false;
    bool _longPressFired = false;
    vexo::TimerPtr _longPressTimer;
    // Holds the subscription to the language, made when a translated tooltip is first set.
    vexo::Dispose _languageLifetime;
    bool _followsLanguage = false;
};

} // namespace tovik
