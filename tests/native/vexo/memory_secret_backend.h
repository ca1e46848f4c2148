#pragma once

#include "native/vexo/secret_backend.h"

#include <QMap>
#include <QTimer>

#include <chrono>
#include <memory>

namespace orvane::test {

// A keyring in memory for tests. Answers later from the event loop, like a real keyring; a test
// can make it slow, or make it behave as if no keyring answered at all. The state is shared so
// that a test keeps a handle on it after handing the backend to a plug-in.
class MemorySecretBackend final : public SecretBackend {
public:
    struct State {
        QMap<QString, QByteArray> items;
        bool available = true;
        std::chrono::milliseconds writeDelay{0};
        QStringList operations;
    };

    explicit MemorySecretBackend(std::shared_ptr<State> state) : _state(std::move(state)) {}

    void read(const QString& key, ReadDone done) override {
        _state->operations << QStringLiteral("read ") + key;
        later(std::chrono::milliseconds(0), [state = _state, key, done = std::move(done)] {
            if (!state->available) {
                done(unavailable());
            } else if (state->items.contains(key)) {
                done(std::optional(state->items.value(key)));
            } else {
                done(std::optional<QByteArray>());
            }
        });
    }

    void write(const QString& key, const QByteArray& value, Done done) override {
        _state->operations << QStringLiteral("write ") + key;
        later(_state->writeDelay, [state = _state, key, value, done = std::move(done)] {
            if (!state->available) {
                done(unavailable());
                return;
            }
            state->items.insert(key, value);
            done(std::nullopt);
        });
    }

    void remove(const QString& key, Done done) override {
        _state->operations << QStringLiteral("delete ") + key;
        later(std::chrono::milliseconds(0), [state = _state, key, done = std::move(done)] {
            if (!state->available) {
                done(unavailable());
                return;
            }
            state->items.remove(key);
            done(std::nullopt);
        });
    }

private:
    static Failure unavailable() { return Failure{QStringLiteral("no keyring service answered")}; }
    static void later(std::chrono::milliseconds delay, std::function<void()> work) {
        QTimer::singleShot(delay, std::move(work));
    }

    std::shared_ptr<State> _state;
};

} // namespace orvane::test
