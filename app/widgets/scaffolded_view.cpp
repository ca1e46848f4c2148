/*
 * Keeps a page in step with its model and the language by folding their notifications into one
 * queued rebuild, and offers two helpers that assemble form buttons and a body with a footer.
 */
#include "app/widgets/scaffolded_view.h"

#include "app/l10n/current_l10n.h"
#include "app/widgets/bottom_bar.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/ui/lifetime.h"

#include <QMetaObject>
#include <QVBoxLayout>

namespace tovik {

ScaffoldedView::ScaffoldedView(PageScaffold::Settings settings, vexo::Emitter& model,
                               QWidget* parent)
    : QWidget(parent), _scaffold(new PageScaffold(std::move(settings), this)) {
    vexo::disposeBy(vexo::subscribe(model, [this] { scheduleRebuild(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { scheduleRebuild(); }),
                    vexo::lifetimeOf(*this));
}

ScaffoldedView::~ScaffoldedView() = default;

void ScaffoldedView::scheduleRebuild() {
    if (_rebuildQueued) {
        return;
    }
    _rebuildQueued = true;
    // With this as the context object, Qt drops the queued call if the view is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rebuild, so a change notified during the rebuild queues another one
            // instead of being lost.
            _rebuildQueued = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

bool ScaffoldedView::showScaffold(bool shown) {
    _scaffold->setVisible(shown);
    return shown;
}

void ScaffoldedView::resizeEvent(QResizeEvent*) {
    _scaffold->setGeometry(rect());
}

QWidget* formButtonRow(QWidget* secondary, QWidget* primary) {
    constexpr double kBetween = 12;
    return new BottomActionBar({secondary, BottomActionBar::gap(kBetween), primary});
}

QWidget* bodyWithFooter(QWidget* scrolling, QWidget* footer) {
    // Created without a parent, so the caller has to give it one or delete it.
    auto* body = new QWidget;
    body->setAutoFillBackground(true);
    followThemePalette(*body, {{QPalette::Window, themeColor::scaffold}});
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The stretch of 1 gives the scrolling part the spare height, while the footer is added with
    // none.
    rows->addWidget(scrolling, 1);
    if (footer) {
        rows->addWidget(footer);
    }
    return body;
}

} // namespace tovik
