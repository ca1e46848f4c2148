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

// Stands for the chat screen of a dialog until that screen exists: two are equal when they show
// the same dialog, so opening an open chat again brings it forward.
class ChatPlaceholderPage final : public PlaceholderPage {
public:
    explicit ChatPlaceholderPage(QString dialogId, std::optional<std::int64_t> messageId = {})
        : PlaceholderPage(dialogId, QStringLiteral("/c/") + dialogId)
        , _dialogId(std::move(dialogId))
        , _messageId(messageId) {}

    const QString& dialogId() const { return _dialogId; }
    const std::optional<std::int64_t>& messageId() const { return _messageId; }
    bool equals(const vexo::Screen& other) const override;
    std::size_t hash() const override;

private:
    QString _dialogId;
    std::optional<std::int64_t> _messageId;
};

} // namespace tovik
