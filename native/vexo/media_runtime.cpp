/*
 * Supplies main-thread posting, timers and argument reading to media code. Timers come from the
 * `MediaTime` that `current` returns; the real one puts the work in a `QTimer` owned by the handle
 * it gives back, so dropping the handle stops the work. The argument readers go through one helper
 * that settles the missing cases and leaves the value's kind to the conversion passed in.
 */
#include "native/vexo/media_runtime.h"

#include <QCoreApplication>
#include <QTimer>

namespace orvane {
namespace {

class QtScheduledWork final : public ScheduledWork {
public:
    QtScheduledWork(std::chrono::milliseconds interval, bool repeat, std::function<void()> work)
        : _work(std::move(work)) {
        // Qt's default coarse timers may be off by about 5 percent of the interval, which a steady
        // frame pump would show.
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setSingleShot(!repeat);
        // The connection ends with its sender `_timer`, a member, so the captured `this` is not
        // used after the handle is gone.
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            // The work may cancel, or destroy, this very handle: keep it alive for the call.
            const auto work = _work;
            if (work) {
                work();
            }
        });
        _timer.start(interval);
    }
    ~QtScheduledWork() override { cancel(); }

    void cancel() override {
        _timer.stop();
        // Letting go of the work also frees what it captured, which a finished one-shot otherwise
        // holds until its handle goes.
        _work = nullptr;
    }

private:
    QTimer _timer;
    std::function<void()> _work;
};

class SystemMediaTime final : public MediaTime {
public:
    std::chrono::microseconds steadyNow() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    ScheduledWorkPtr after(std::chrono::milliseconds delay, std::function<void()> work) override {
        return std::make_unique<QtScheduledWork>(delay, false, std::move(work));
    }
    ScheduledWorkPtr every(std::chrono::milliseconds interval,
                           std::function<void()> work) override {
        return std::make_unique<QtScheduledWork>(interval, true, std::move(work));
    }
};

MediaTime*& installedMediaTime() {
    static MediaTime* time = nullptr;
    return time;
}

template <typename T, typename Read>
std::optional<T> readMapArgument(const vexo::Value& arguments, const QString& key, Read read) {
    const vexo::ValueMap* map = vexo::toMap(arguments);
    if (!map) {
        return std::nullopt;
    }
    const vexo::Value* value = map->find(key);
    return value ? read(*value) : std::nullopt;
}

} // namespace

void postToMain(std::function<void()> work) {
    if (auto* application = QCoreApplication::instance()) {
        // Queued with the application as context: the work waits for that thread's event loop
        // instead of running inside this call.
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

MediaTime& MediaTime::system() {
    static SystemMediaTime time;
    return time;
}

MediaTime& MediaTime::current() {
    // Looked up on each call, so work scheduled before an `install` stays with the time that made
    // it.
    MediaTime* installed = installedMediaTime();
    return installed ? *installed : system();
}

void MediaTime::install(MediaTime* time) {
    installedMediaTime() = time;
}

namespace args {

std::optional<std::int64_t> truncatedInt(const vexo::Value& arguments, const QString& key) {
    return readMapArgument<std::int64_t>(
        arguments, key, [](const vexo::Value& value) { return vexo::toInt(value); });
}

std::optional<float> float32(const vexo::Value& arguments, const QString& key) {
    return readMapArgument<float>(arguments, key,
                                  [](const vexo::Value& value) -> std::optional<float> {
                                      // Read as a double first and then narrowed, so digits beyond
                                      // a float's precision are lost.
                                      const auto number = vexo::toDouble(value);
                                      if (!number) {
                                          return std::nullopt;
                                      }
                                      return static_cast<float>(*number);
                                  });
}

std::optional<bool> strictBool(const vexo::Value& arguments, const QString& key) {
    return readMapArgument<bool>(arguments, key,
                                 [](const vexo::Value& value) { return vexo::toBool(value); });
}

std::optional<QString> strictString(const vexo::Value& arguments, const QString& key) {
    // An absent key and a value that `toString` gives nothing for both end as an empty optional,
    // so callers cannot tell them apart.
    return readMapArgument<QString>(arguments, key,
                                    [](const vexo::Value& value) { return vexo::toString(value); });
}

} // namespace args
} // namespace orvane
