/*
 * Lets a widget find out whether it stands in a detail pane, and with which maximum width and
 * stacking flag. The answer comes from walking up the parents to a DetailPane or to a widget
 * marked through dynamic properties. Changing the settings or the mark sends an event to the
 * widgets below, which can then ask again.
 */
#include "app/widgets/detail_pane.h"

#include <QApplication>
#include <QVariant>

namespace tovik {

namespace {

const char* const kDetailPaneMarkProperty = "tovikDetailPane";
const char* const kDetailPaneMaxWidthProperty = "tovikDetailPaneMaxWidth";
const char* const kDetailPaneStackedProperty = "tovikDetailPaneStacked";

} // namespace

DetailPane::DetailPane(std::optional<double> maxWidth, bool stacked, QWidget* parent)
    : QWidget(parent), _maxWidth(maxWidth), _stacked(stacked) {}

// The search starts at the widget itself and the nearest pane or mark wins, so an inner one hides
// those further out.
std::optional<DetailPane::Mark> DetailPane::find(const QWidget& widget) {
    for (const QWidget* w = &widget; w; w = w->parentWidget()) {
        if (const auto* pane = qobject_cast<const DetailPane*>(w)) {
            return Mark{pane->_maxWidth, pane->_stacked};
        }
        if (w->property(kDetailPaneMarkProperty).toBool()) {
            const QVariant maxWidth = w->property(kDetailPaneMaxWidthProperty);
            // An invalid variant stands for "no maximum", which keeps it distinct from a stored
            // width of 0.
            return Mark{maxWidth.isValid() ? std::optional(maxWidth.toDouble()) : std::nullopt,
                        w->property(kDetailPaneStackedProperty).toBool()};
        }
    }
    return std::nullopt;
}

void DetailPane::markEntry(QWidget& entry, const std::optional<Mark>& mark) {
    // Read from the entry's own properties rather than through find(), so an enclosing pane is not
    // mistaken for the entry's mark.
    std::optional<Mark> old;
    if (entry.property(kDetailPaneMarkProperty).toBool()) {
        const QVariant maxWidth = entry.property(kDetailPaneMaxWidthProperty);
        old = Mark{maxWidth.isValid() ? std::optional(maxWidth.toDouble()) : std::nullopt,
                   entry.property(kDetailPaneStackedProperty).toBool()};
    }
    if (old == mark) {
        return;
    }
    entry.setProperty(kDetailPaneMarkProperty, mark.has_value());
    entry.setProperty(kDetailPaneMaxWidthProperty,
                      mark && mark->maxWidth ? QVariant(*mark->maxWidth) : QVariant());
    entry.setProperty(kDetailPaneStackedProperty, mark && mark->stacked);
    notifyDependantsOf(entry);
}

bool DetailPane::contains(const QWidget& widget) {
    return find(widget).has_value();
}

bool DetailPane::stacks(const QWidget& widget) {
    const auto mark = find(widget);
    return mark && mark->stacked;
}

std::optional<double> DetailPane::maxWidthOf(const QWidget& widget) {
    const auto mark = find(widget);
    return mark ? mark->maxWidth : std::nullopt;
}

QEvent::Type DetailPane::changedEventType() {
    // registerEventType() hands out a new number on each call, so the first one is kept for
    // senders and receivers to compare against.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void DetailPane::setMaxWidth(std::optional<double> maxWidth) {
    if (maxWidth != _maxWidth) {
        // Stored before notifying, since receivers are called synchronously and read the new value
        // through find().
        _maxWidth = maxWidth;
        notifyDependants();
    }
}

void DetailPane::setStacked(bool stacked) {
    if (stacked != _stacked) {
        _stacked = stacked;
        notifyDependants();
    }
}

void DetailPane::notifyDependants() {
    notifyDependantsOf(*this);
}

void DetailPane::notifyDependantsOf(QWidget& root) {
    // Reaches descendants at every depth, but not the root itself.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        QEvent changed(changedEventType());
        QApplication::sendEvent(widget, &changed);
    }
}

// Takes ownership of `child`, which must be non-null and different from the current child, because
// that one is deleted first.
void DetailPane::setChild(QWidget* child) {
    delete _child.data();
    _child = child;
    child->setParent(this);
    child->setGeometry(rect());
    // Setting a parent hides a widget, so it has to be shown again.
    child->show();
}

void DetailPane::resizeEvent(QResizeEvent*) {
    if (_child) {
        _child->setGeometry(rect());
    }
}

} // namespace tovik
