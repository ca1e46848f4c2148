#pragma once

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

namespace tovik {

// Chains of asynchronous steps, one chain per key: the steps of one key run strictly one after
// another in the order they were appended, a failing step never holds up the next, and keys
// don't wait for each other. A step that is appended to an idle chain starts at once.
class SerialChains {
public:
    using Step = std::function<QCoro::Task<void>()>;

    SerialChains() = default;
    SerialChains(const SerialChains&) = delete;
    SerialChains& operator=(const SerialChains&) = delete;

    void append(const QString& key, Step step);
    // Later steps of `key` no longer wait for the ones appended so far (those still run).
    void drop(const QString& key) { _lanes.remove(key); }
    // Whether any step of `key` is running or waiting.
    bool busy(const QString& key) const;

private:
    struct Lane {
        std::deque<Step> steps;
        bool running = false;
    };

    static QCoro::Task<void> run(std::shared_ptr<Lane> lane);

    QHash<QString, std::shared_ptr<Lane>> _lanes;
};

} // namespace tovik
