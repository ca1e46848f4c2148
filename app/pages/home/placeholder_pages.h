#pragma once

// Stand-ins for the screens that the routes reach before their own subsystems exist: each shows
// the route it stands for. They are replaced one by one as the real screens land; the router
// only needs their types and their equality.

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QString>

#include <cstdint>
#include <optional>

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

} // namespace tovik
