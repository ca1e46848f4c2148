#pragma once

#include <QString>

#include <functional>
#include <pulse/pulseaudio.h>

namespace orvane {

// The threaded main loop and the context on it. Every call takes the loop's lock; the calls
// that wait release it while they wait, so the loop's thread runs meanwhile.
class PulseLoop {
public:
    PulseLoop();
    ~PulseLoop();
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    class Lock {
    public:
        explicit Lock(PulseLoop& loop) : _loop(loop._loop) {
            if (_loop) {
                pa_threaded_mainloop_lock(_loop);
            }
        }
        ~Lock() {
            if (_loop) {
                pa_threaded_mainloop_unlock(_loop);
            }
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* _loop;
    };

    pa_threaded_mainloop* loop() const { return _loop; }

    // Lock held. Wakes whoever waits.
    void signal() { pa_threaded_mainloop_signal(_loop, 0); }

    // Lock held, not on the loop's thread. Waits until `done` or the time is up; false then.
    bool waitFor(const std::function<bool()>& done);

    // Lock held. The ready context, connecting first when there is none or the last one failed;
    // null with the reason in `error` when the server does not answer.
    pa_context* context(QString& error);

    // Lock held. Waits for an operation to finish; false when it did not in time (cancelled).
    bool finish(pa_operation* operation);

    QString lastError() const;

private:
    void dropContext();

    pa_threaded_mainloop* _loop = nullptr;
    bool _started = false;
    pa_context* _context = nullptr;
};

// Lock held. Forgets the stream's callbacks, disconnects it while it is connected and lets it go;
// `stream` is null after. Does nothing to a null stream.
void releasePulseStream(pa_stream*& stream);

} // namespace orvane
