#pragma once

#include "vexo/src/channels/value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <variant>

namespace orvane {

// The files the application is working on after receiving them by a pick, a drop or the
// clipboard, counted per path. Each "begin" resolves a bookmark and checks the file can be read;
// the path it answers stays open until as many "end"s for that path came back. On this desktop
// an open access holds nothing in the system, but the counting keeps the application's
// begin/end protocol the same everywhere.
class ScopedAccess {
public:
    // Whether this process may read the file at a path (the default asks access(2)).
    using AccessProbe = std::function<bool(const QString& path)>;

    struct Failure {
        QString code;
        QString message;
    };

    explicit ScopedAccess(AccessProbe probe = {});

    // {"bookmark": bytes} → {"path"} plus a fresh "bookmark" when the one given was stale.
    std::variant<vexo::ValueMap, Failure> begin(const vexo::Value& arguments);
    // {"path"} → nothing; a path that was never begun changes nothing.
    std::optional<Failure> end(const vexo::Value& arguments);

    // How many begins of `path` wait for their end (0 when none).
    qint64 openCount(const QString& path) const { return _open.value(path, 0); }

private:
    AccessProbe _mayRead;
    // Only the main thread answers channel calls, so the table needs no lock.
    QHash<QString, qint64> _open;
};

} // namespace orvane
