#pragma once

// Stand-ins for the screens that the routes reach before their own subsystems exist: each shows
// the route it stands for. They are replaced one by one as the real screens land; the router
// only needs their types and their equality.

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QString>

namespace tovik {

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
// shows the connection status (of the application's session) in place of its title.
class HomePage final : public PlaceholderPage {
public:
    HomePage() : PlaceholderPage(QStringLiteral("Home"), QStringLiteral("/")) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;
};

} // namespace tovik
