#pragma once

#include "vexo/src/core/dispose.h"

class QWidget;

namespace vexo {

// The widget's disposal bag, created on first use: the one place a widget registers its
// subscriptions and the work it must stop.
//
//   vexo::disposeBy(vexo::subscribe(session, [this] { refresh(); }), vexo::lifetimeOf(*this));
//
// The bag lives in a small child QObject of the widget, and is disposed when that child is
// deleted: when QWidget's own destructor starts deleting the children, that is after the
// subclass destructors ran (their members are gone) and before the children created after the
// bag's first use go. A subclass whose listeners touch members its destructor tears down disposes
// the bag itself at the start of its destructor (`lifetimeOf(*this).dispose()`).
Dispose& lifetimeOf(QWidget& widget);

} // namespace vexo
