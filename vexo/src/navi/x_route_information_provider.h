#pragma once

#include "vexo/src/core/emitter.h"

#include <QUrl>

namespace vexo {

// The source of routes from the platform: the initial route at start, and later every URL the
// host forwards (deep links). Listeners are told about each pushed route, also when it equals
// the previous one: opening the same link twice navigates twice.
class XRouteInformationProvider : public Emitter {
public:
    explicit XRouteInformationProvider(QUrl initialRoute = QUrl(QStringLiteral("/")))
        : _route(std::move(initialRoute)) {}

    // The latest route.
    const QUrl& route() const { return _route; }

    // Hands a URL to the navigation, as the host does for each deep link.
    void pushUrl(const QUrl& url) {
        _route = url;
        notifyListeners();
    }

private:
    QUrl _route;
};

} // namespace vexo
