/*
 * Runs the sound server connection on a library thread and lets other threads wait on it with a
 * time limit. context() starts the thread if needed, connects and waits for the outcome, while
 * finish() waits for one operation. Both rest on waitFor(), which sleeps until something signals
 * the loop and then checks its condition again, since the signal may have been meant for another
 * wait.
 */
#include "native/vexo/audio/pulse_loop.h"

#include <chrono>

namespace orvane {
namespace {

// The limit for one wait, so a caller that first connects and then finishes an operation can block
// for about twice this.
constexpr auto kAnswerWait = std::chrono::seconds(3);

} // namespace

// The loop's thread starts with the first connection, so a program that never records or plays
// runs none.
PulseLoop::PulseLoop() : _loop(pa_threaded_mainloop_new()) {}

PulseLoop::~PulseLoop() {
    if (!_loop) {
        return;
    }
    {
        // The lock is let go at the end of this block: stopping joins the loop's thread, which
        // needs the lock to finish.
        const Lock lock(*this);
        dropContext();
    }
    if (_started) {
        pa_threaded_mainloop_stop(_loop);
    }
    pa_threaded_mainloop_free(_loop);
}

bool PulseLoop::waitFor(const std::function<bool()>& done) {
    struct Alarm {
        PulseLoop* loop;
        bool rang = false;
    } alarm{this};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(_loop);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::chrono::microseconds(kAnswerWait).count()));
    // pa_threaded_mainloop_wait() has no time limit of its own, so a timer on the loop signals
    // instead.
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* alarm = static_cast<Alarm*>(data);
            alarm->rang = true;
            alarm->loop->signal();
        },
        &alarm);
    while (!done() && !alarm.rang) {
        pa_threaded_mainloop_wait(_loop);
    }
    // The timer points at `alarm` on this stack frame, so it must go before the return.
    api->time_free(event);
    // Asked once more, so a condition met just as the alarm rang still counts.
    return done();
}

pa_context* PulseLoop::context(QString& error) {
    if (_loop && !_started && pa_threaded_mainloop_start(_loop) >= 0) {
        _started = true;
        pa_threaded_mainloop_set_name(_loop, "orvane-pulse");
    }
    if (!_started) {
        error = QStringLiteral("the sound server's loop did not start");
        return nullptr;
    }
    if (_context && pa_context_get_state(_context) == PA_CONTEXT_READY) {
        return _context;
    }
    // A context that failed or ended cannot be connected again, so a new one replaces it.
    dropContext();
    _context = pa_context_new(pa_threaded_mainloop_get_api(_loop), "Orvane");
    if (!_context) {
        error = QStringLiteral("the sound server's context could not be made");
        return nullptr;
    }
    pa_context_set_state_callback(
        _context, [](pa_context*, void* data) { static_cast<PulseLoop*>(data)->signal(); }, this);
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
        dropContext();
        return nullptr;
    }
    const bool settled = waitFor([this] {
        const auto state = pa_context_get_state(_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || pa_context_get_state(_context) != PA_CONTEXT_READY) {
        // The reason is read before dropContext(), which takes the context and its error with it.
        error = settled ? QString::fromUtf8(pa_strerror(pa_context_errno(_context)))
                        : QStringLiteral("the sound server did not answer");
        dropContext();
        return nullptr;
    }
    return _context;
}

bool PulseLoop::finish(pa_operation* operation) {
    if (!operation) {
        return false;
    }
    const bool done =
        waitFor([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    if (!done) {
        // Cancelled so that its callback cannot run later, when the data it points at may be gone.
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return done;
}

QString PulseLoop::lastError() const {
    return _context ? QString::fromUtf8(pa_strerror(pa_context_errno(_context)))
                    : QStringLiteral("no sound server");
}

void PulseLoop::dropContext() {
    if (_context) {
        pa_context_set_state_callback(_context, nullptr, nullptr);
        pa_context_disconnect(_context);
        pa_context_unref(_context);
        _context = nullptr;
    }
}

void releasePulseStream(pa_stream*& stream) {
    if (!stream) {
        return;
    }
    // Cleared first, because disconnecting changes the state and would call back into an owner
    // that may be in its destructor.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
    stream = nullptr;
}

} // namespace orvane
