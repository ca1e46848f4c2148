#pragma once

#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/uri_parser.h"

#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vexo {

// A route that no entry of the route table turns into a screen.
class RouteNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns a URL the platform delivers (a deep link, or the initial route) into a screen: the
// application's normaliser maps its own scheme and web links onto plain paths, then the route
// table decides. Screens are never turned back into URLs.
class XRouteParser {
public:
    using Normaliser = std::function<QUrl(const QUrl& url)>;

    explicit XRouteParser(UriParser<ScreenPtr> routes, Normaliser normalise = {});

    // Nothing for no URL, or when no entry builds a screen for the normalised URL.
    ScreenPtr parse(const std::optional<QUrl>& url) const;

    // `parse` of the route's URL; throws RouteNotFound when that gives no screen.
    ScreenPtr parseRouteInformation(const QUrl& url) const;

private:
    UriParser<ScreenPtr> _routes;
    Normaliser _normalise;
};

} // namespace vexo
