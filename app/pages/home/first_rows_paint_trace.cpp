/*
 * Measures how long after process start the top chat rows are painted. An event filter on the
 * watched tiles collects dialog ids from paint events, and each paint compares them with the
 * model's current order. Once the top ids are all present, it writes one log entry and deletes
 * itself.
 */
#include "app/pages/home/first_rows_paint_trace.h"

#include "app/pages/home/chat_list_model.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/process_clock.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace tovik {

FirstRowsPaintTrace::FirstRowsPaintTrace(const ChatListModel& model, QObject* parent)
    : QObject(parent), _model(model) {}

void FirstRowsPaintTrace::watch(QWidget& tile, const QString& dialogId) {
    _idOfTile.insert(&tile, dialogId);
    connect(&tile, &QObject::destroyed, this,
            [this, key = static_cast<QObject*>(&tile)] { _idOfTile.remove(key); });
    tile.installEventFilter(this);
}

bool FirstRowsPaintTrace::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !_logged) {
        _painted.insert(_idOfTile.value(watched));
        logWhenTopRowsPainted();
    }
    return false;
}

void FirstRowsPaintTrace::logWhenTopRowsPainted() {
    const auto& ids = _model.shownIds();
    // A list with one chat waits for that row alone; an empty list logs nothing and keeps waiting.
    const std::size_t top = std::min(kTopRows, ids.size());
    if (top == 0 || !std::all_of(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(top),
                                 [&](const QString& id) { return _painted.contains(id); })) {
        return;
    }
    _logged = true;
    QStringList topIds(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(top));
    static const auto log = vexo::Log::tag(QStringLiteral("boot"));
    log.i("chat list first rows painted",
          {{"sinceProcessStartMs", vexo::millisecondsSinceProcessStart()},
           {"rows", static_cast<qint64>(ids.size())},
           {"topIds", topIds.join(QLatin1Char(','))}});
    // Deferred because the event filter call is still on the stack; until then `_logged` makes
    // further paints skip the check.
    deleteLater();
}

} // namespace tovik
