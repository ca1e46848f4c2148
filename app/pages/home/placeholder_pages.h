#pragma once

// Stand-ins for the screens that the routes reach before their own subsystems exist: each shows
// the route it stands for. They are replaced one by one as the real screens land; the router
// only needs their types and their equality.

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QString>

#include <functional>
#include <memory>

namespace tovik {

class ConnectionStatusSource;

// A screen that names its route in the middle of the window.
class PlaceholderPage : public vexo::Screen {
public:
    PlaceholderPage(QString title, QString route)
        : _title(std::move(title)), _route(std::move(route)) {}

    const QString& title() const { return _title; }
    const QString& route() const { return _route; }
    QWidget* buildPresenter(QWidget* parent) override;

private:
    QString _title;
    QString _route;
};

// The home screen: equal to any other home screen. While the connection is not up its header
// shows the connection status in place of its title, read from what `connection` makes when the
// screen is shown; without one (or when it makes none) there is no status.
class HomePage final : public PlaceholderPage {
public:
    using ConnectionSource = std::function<std::unique_ptr<ConnectionStatusSource>()>;

    explicit HomePage(ConnectionSource connection = {})
        : PlaceholderPage(QStringLiteral("Home"), QStringLiteral("/"))
        , _connection(std::move(connection)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;

private:
    ConnectionSource _connection;
};

} // namespace tovik
