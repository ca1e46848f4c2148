/*
 * Answers what sources a PulseAudio server offers, and opens capture and playback streams on the
 * same PulseLoop. A snapshot turns libpulse's asynchronous queries into one synchronous call:
 * under the loop's lock it gets a context, asks for the server info, then for the source list, and
 * hands each operation to finish while the callbacks fill a shared Answer and signal the loop.
 */
#include "native/vexo/audio/pulse_sound_server.h"

#include "native/vexo/audio/pulse_capture.h"
#include "native/vexo/audio/pulse_loop.h"
#include "native/vexo/audio/pulse_playback.h"

namespace orvane {
namespace {

class PulseSoundServer final : public audio::SoundServer {
public:
    audio::ServerSnapshot snapshot() override {
        audio::ServerSnapshot snapshot;
        const PulseLoop::Lock lock(*_loop);
        pa_context* context = _loop->context(snapshot.error);
        if (!context) {
            return snapshot;
        }
        // Lives on the stack and reaches the callbacks as a raw pointer, so no callback may still
        // run once snapshot returns.
        struct Answer {
            audio::ServerSnapshot* snapshot;
            QByteArray defaultSink;
            PulseLoop* loop;

            void add(const pa_source_info& info) {
                const bool monitor = info.monitor_of_sink != PA_INVALID_INDEX;
                const QString name = QString::fromUtf8(info.name);
                snapshot->sources.push_back(
                    {name, info.description ? QString::fromUtf8(info.description) : name,
                     int(info.sample_spec.channels), monitor});
                // Finds the monitor of the default sink by sink name, which is why the server info
                // has to be answered before the sources are listed.
                if (monitor && info.monitor_of_sink_name &&
                    defaultSink == info.monitor_of_sink_name) {
                    snapshot->defaultSinkMonitor = name;
                }
            }
        } answer{&snapshot, {}, _loop.get()};
        const bool server = _loop->finish(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* answer = static_cast<Answer*>(data);
                if (info && info->default_sink_name) {
                    answer->defaultSink = info->default_sink_name;
                }
                answer->loop->signal();
            },
            &answer));
        const bool sources =
            server && _loop->finish(pa_context_get_source_info_list(
                          context,
                          [](pa_context*, const pa_source_info* info, int, void* data) {
                              // libpulse calls this once per source and a last time with null info
                              // at the end of the list or on an error; that call adds nothing but
                              // still signals.
                              auto* answer = static_cast<Answer*>(data);
                              if (info) {
                                  answer->add(*info);
                              }
                              answer->loop->signal();
                          },
                          &answer));
        // A listing that broke off may have added some sources already; they are cleared so that a
        // failure never shows a partial list.
        if (!sources) {
            snapshot.error = _loop->lastError();
            snapshot.sources.clear();
            return snapshot;
        }
        snapshot.reachable = true;
        return snapshot;
    }

    std::unique_ptr<audio::CaptureStream> capture(const audio::CaptureRequest& request,
                                                  audio::CaptureCallbacks callbacks) override {
        return openPulseCapture(_loop, request, std::move(callbacks));
    }

    std::unique_ptr<audio::PlaybackStream> play(audio::PlaybackCallbacks callbacks,
                                                QString& error) override {
        return openPulsePlayback(_loop, std::move(callbacks), error);
    }

private:
    // Shared because openPulsePlayback takes a reference of its own, so the loop can outlive this
    // object.
    std::shared_ptr<PulseLoop> _loop = std::make_shared<PulseLoop>();
};

} // namespace

std::shared_ptr<audio::SoundServer> makePulseSoundServer() {
    return std::make_shared<PulseSoundServer>();
}

} // namespace orvane
