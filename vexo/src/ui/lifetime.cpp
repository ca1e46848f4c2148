#include "vexo/src/ui/lifetime.h"

#include <QObject>
#include <QWidget>

namespace vexo {
namespace {

const QString kName = QStringLiteral("vexo.lifetime");

// Holds a widget's bag and disposes it when Qt deletes it with the widget.
class LifetimeHolder final : public QObject {
public:
    explicit LifetimeHolder(QWidget& widget) : QObject(&widget) { setObjectName(kName); }
    ~LifetimeHolder() override { bag.dispose(); }

    Dispose bag;
};

} // namespace

Dispose& lifetimeOf(QWidget& widget) {
    // Only a LifetimeHolder carries this name.
    auto* found = widget.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    auto* holder = found ? static_cast<LifetimeHolder*>(found) : new LifetimeHolder(widget);
    return holder->bag;
}

} // namespace vexo
