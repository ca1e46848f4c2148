#pragma once

// Stand-ins for the screens that the routes reach before their own subsystems exist: each shows
// the route it stands for. They are replaced one by one as the real screens land; the router
// only needs their types, their equality and the activation code.

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QString>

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

// The home screen: equal to any other home screen. While the connection is not up its header
// shows the connection status (of the application's session) in place of its title.
class HomePage final : public PlaceholderPage {
public:
    HomePage() : PlaceholderPage(QStringLiteral("Home"), QStringLiteral("/")) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;
};

class ActivationPage final : public PlaceholderPage {
public:
    explicit ActivationPage(std::optional<QString> code = std::nullopt)
        : PlaceholderPage(QStringLiteral("Activate account"), QStringLiteral("/a"))
        , _code(std::move(code)) {}

    // The activation code it fills in, from an activation link.
    const std::optional<QString>& code() const { return _code; }

private:
    std::optional<QString> _code;
};

class ForcedPasswordPage final : public PlaceholderPage {
public:
    ForcedPasswordPage()
        : PlaceholderPage(QStringLiteral("Choose a new password"), QStringLiteral("/password")) {}
};

} // namespace tovik
