#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace orvane {

// Where the secure store keeps its items. Operations complete through their callback on the main
// thread, now or later. Failure messages say what went wrong and never carry a stored value.
class SecretBackend {
public:
    struct Failure {
        QString message;
    };
    // The stored bytes, nothing when the key has no item, or a failure.
    using ReadOutcome = std::variant<std::optional<QByteArray>, Failure>;
    using ReadDone = std::function<void(ReadOutcome)>;
    using Done = std::function<void(std::optional<Failure>)>;

    virtual ~SecretBackend() = default;

    virtual void read(const QString& key, ReadDone done) = 0;
    // Creates the item or replaces its value.
    virtual void write(const QString& key, const QByteArray& value, Done done) = 0;
    // Removing a key that has no item succeeds.
    virtual void remove(const QString& key, Done done) = 0;
};

} // namespace orvane
