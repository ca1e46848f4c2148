#include "vexo/src/navi/x_route_parser.h"

namespace vexo {

XRouteParser::XRouteParser(UriParser<ScreenPtr> routes, Normaliser normalise)
    : _routes(std::move(routes)), _normalise(std::move(normalise)) {}

ScreenPtr XRouteParser::parse(const std::optional<QUrl>& url) const {
    if (!url) {
        return nullptr;
    }
    const QUrl normalised = _normalise ? _normalise(*url) : *url;
    return _routes.parse(normalised).value_or(nullptr);
}

ScreenPtr XRouteParser::parseRouteInformation(const QUrl& url) const {
    auto screen = parse(url);
    if (!screen) {
        // The path alone: a query may carry a code that has no place in a log.
        throw RouteNotFound(
            "no screen for route " +
            url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .toStdString());
    }
    return screen;
}

} // namespace vexo
