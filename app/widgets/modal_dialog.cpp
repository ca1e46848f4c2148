// The modal frame of the kit's dialogs: the surface card and the barrier that holds it.
#include "app/core/design/design_colors.h"
#include "app/core/design/design_shadows.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/outline_shape.h"
#include "app/widgets/shadow_painter.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The name of the first node under `node`, in reading order, whose role is `role`.
QString firstNamed(QAccessibleInterface* node, QAccessible::Role role, int depth = 0) {
    // The depth limit bounds the recursion in a very deep or circular tree; past it the branch
    // counts as having no match.
    if (!node || depth > 64) {
        return {};
    }
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) {
            continue;
        }
        // A child is tested before its descendants, which gives reading order. A node with the
        // right role but an empty name is passed over, yet its own children are still searched.
        if (child->role() == role && !child->text(QAccessible::Name).isEmpty()) {
            return child->text(QAccessible::Name);
        }
        if (QString found = firstNamed(child, role, depth + 1); !found.isEmpty()) {
            return found;
        }
    }
    return {};
}

// The surface of a dialog is the dialog to a screen reader, named by its title: the heading
// its content holds, else its first text. Content that is the dialog node itself (the question
// dialog's) leaves the surface a plain container.
class DialogSurfaceAccessible final : public KitAccessible {
public:
    explicit DialogSurfaceAccessible(DialogSurface* surface)
        : KitAccessible(surface, QAccessible::Dialog) {}

    QAccessible::Role role() const override {
        QWidget* content = surface()->content();
        QAccessibleInterface* inner =
            content ? QAccessible::queryAccessibleInterface(content) : nullptr;
        // Asked anew at each call, so the answer follows the content's current role. Two nested
        // dialog nodes would otherwise describe one dialog.
        return inner && inner->role() == QAccessible::Dialog ? QAccessible::Client
                                                             : QAccessible::Dialog;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || role() != QAccessible::Dialog) {
            return KitAccessible::text(kind);
        }
        // The search looks at the children of the node it is given and not at the node itself, so
        // asking for this surface's name does not lead back into this method. The cast is needed
        // because firstNamed() takes a non-const node.
        auto* self = const_cast<DialogSurfaceAccessible*>(this);
        const QString heading = firstNamed(self, QAccessible::Heading);
        return heading.isEmpty() ? firstNamed(self, QAccessible::StaticText) : heading;
    }

private:
    DialogSurface* surface() const { return static_cast<DialogSurface*>(widget()); }
};

// Can be zero or negative: an invalid size hint has a height of -1. ModalDialog::place() relies on
// that to recognise content without a height of its own.
int heightFor(QWidget& widget, int width) {
    return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

} // namespace

// ---- DialogSurface ----

DialogSurface::DialogSurface(QWidget* content, QWidget* parent)
    : QWidget(parent), _content(content) {
    // The static's initialiser runs once, with the first surface built, and registers the factory
    // for the whole class.
    static const bool described = [] {
        registerAccessible(DialogSurface::staticMetaObject, [](QWidget* widget) {
            return new DialogSurfaceAccessible(static_cast<DialogSurface*>(widget));
        });
        return true;
    }();
    Q_UNUSED(described);
    _content->setParent(this);
}

void DialogSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OutlineShape shape = RoundedRectBorder{radius::panel};
    painter.fillPath(outerPath(shape, QRectF(rect())), designColors().palette().surface);
}

void DialogSurface::resizeEvent(QResizeEvent*) {
    if (_content) {
        _content->setGeometry(rect());
    }
    // Content that paints its own background (a page frame) keeps to the rounded corners.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), radius::panel, radius::panel);
    // A mask also cuts child widgets, which the rounded fill in paintEvent() cannot do. It works
    // in whole pixels, hence the conversion to an integer polygon.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

// Accepting keeps a press that the content ignored from travelling on to the dialog behind the
// surface. The release is handled the same way.
void DialogSurface::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void DialogSurface::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

// ---- ModalDialog ----

ModalDialog::ModalDialog(std::function<void()> onDismiss, QWidget* content, double maxWidth,
                         std::optional<double> maxHeight, QWidget* parent)
    : QWidget(parent)
    , _onDismiss(std::move(onDismiss))
    , _maxWidth(maxWidth)
    , _maxHeight(maxHeight)
    , _surface(new DialogSurface(content, this)) {
    setObjectName(QStringLiteral("modal-dialog"));
}

// The width is settled first because the content's height may depend on it. With a window 1000
// wide and a maximum of 480, and margins that leave room, the surface is 480 wide and starts at
// 260.
void ModalDialog::place() {
    const double availableWidth = width() - 2 * kMargin;
    const double availableHeight = height() - 2 * kMargin;
    const int w = static_cast<int>(std::max(0.0, std::min(_maxWidth, availableWidth)));
    double h = heightFor(*_surface->content(), w);
    if (h <= 0) {
        h = _maxHeight.value_or(availableHeight); // content without a height of its own
    }
    // Without a maximum this compares the height with itself and changes nothing. Content 900 high
    // under a maximum of 600 is cut to 600, and the next line also keeps it within the margins.
    h = std::min(h, _maxHeight.value_or(h));
    // The outer limit of 0 matters in a window smaller than its margins, where the available
    // height is negative.
    h = std::max(0.0, std::min(h, availableHeight));
    const QRect box((width() - w) / 2, static_cast<int>((height() - h) / 2), w,
                    static_cast<int>(h));
    if (_surface->geometry() != box) {
        _surface->setGeometry(box);
    }
}

void ModalDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), designColors().palette().scrim);
    // The shadow lies on the scrim, under the surface.
    paintShadows(painter, RoundedRectBorder{radius::panel}, QRectF(_surface->geometry()),
                 shadows::dialog());
}

void ModalDialog::resizeEvent(QResizeEvent*) {
    place();
}

// The geometry is settled before the focus moves. Both happen at every show event, so a dialog
// hidden and shown again gives the focus back to its initial widget.
void ModalDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
    if (_initialFocus) {
        _initialFocus->setFocus(Qt::OtherFocusReason);
    }
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
    // Remembered for the release: a press that starts on the surface must not dismiss the dialog
    // when it ends on the scrim.
    _pressedOnScrim = !_surface->geometry().contains(event->position().toPoint());
    event->accept();
}

void ModalDialog::mouseReleaseEvent(QMouseEvent* event) {
    const bool onScrim = !_surface->geometry().contains(event->position().toPoint());
    event->accept();
    // The exchange comes first so that the flag is cleared at every release, whether or not it
    // dismisses. The event is already accepted by then, and the callback runs last.
    if (std::exchange(_pressedOnScrim, false) && onScrim && _onDismiss) {
        _onDismiss();
    }
}

bool ModalDialog::event(QEvent* event) {
    // A layout request means that a size hint may have changed, so the surface is measured and
    // centred again.
    if (event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::event(event);
}

} // namespace tovik
