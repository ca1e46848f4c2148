#pragma once

#include "app/widgets/page_scaffold.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QWidget>

namespace tovik {

// The view of a page over its model: a `PageScaffold` that fills it, built again once per turn
// of the event loop whenever the model notifies or the language changes, however many changes
// came in that turn. Subclasses build their body in `rebuild` and call it once at the end of
// their constructor.
class ScaffoldedView : public QWidget {
    Q_OBJECT

public:
    ScaffoldedView(PageScaffold::Settings settings, vexo::Emitter& model,
                   QWidget* parent = nullptr);
    ~ScaffoldedView() override;

    PageScaffold& scaffold() const { return *_scaffold; }

protected:
    virtual void rebuild() = 0;
    void scheduleRebuild();
    // Hides the scaffold while the page has nothing to show (its account is gone); answers
    // whether it shows.
    bool showScaffold(bool shown);

    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<PageScaffold> _scaffold;
    bool _rebuildQueued = false;
};

// The action bar at the bottom of a form page: a secondary and a primary button side by side at
// equal widths, 12 apart, on a `BottomActionBar` (a raised panel on narrow windows, a flat bar
// with a hairline on wide ones).
QWidget* formButtonRow(QWidget* secondary, QWidget* primary);

// A page body of a scrolling part over a fixed `footer` (none: the scrolling part alone).
QWidget* bodyWithFooter(QWidget* scrolling, QWidget* footer);

} // namespace tovik
