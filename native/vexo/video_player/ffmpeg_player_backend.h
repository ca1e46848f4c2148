#pragma once

#include "native/vexo/video_player/audio_output.h"
#include "native/vexo/video_player/player_backend.h"

#include <memory>

namespace orvane {

// The player that plays for real, on FFmpeg's libraries: a demux thread reads the file (through
// SafeDemuxer), a video thread decodes and converts frames to RGB32 at the size they are shown
// into a queue of two (reusing the buffers of frames done with), a sound
// thread decodes, resamples and (off 1×) stretches the sound into about half a second of queue
// for the output. The clock is the sound being heard while sound plays, else the steady clock;
// an exact seek goes to the key frame before the target and decodes forward. Files from other
// users: any failure ends in the Failed status, never a crash.
class FfmpegPlayerBackend final : public PlayerBackend {
public:
    // `outputs` makes the sound output (the desktop's device when empty).
    explicit FfmpegPlayerBackend(AudioOutputFactory outputs = {});
    ~FfmpegPlayerBackend() override;

    void load(const QString& path, Observer observer) override;
    void loadRotation(std::function<void(std::optional<double> degrees)> done) override;
    Status status() const override;
    std::optional<QString> error() const override;
    QSizeF presentationSize() const override;
    double durationSeconds() const override;
    double currentSeconds() const override;
    std::vector<LoadedRange> loadedRanges() const override;
    bool bufferEmpty() const override { return false; }
    bool likelyToKeepUp() const override { return true; }
    double rate() const override;
    void play(double rate) override;
    void pause() override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    void seekExact(std::int64_t ms) override;
    void seekToStart(std::function<void()> done) override;
    void setShownSize(QSize devicePixels) override;
    QImage takeDueFrame() override;

    // Whether sound goes to the output (a sound track and a device to play it on).
    bool playsSound() const;
    // Packets read ahead and not decoded yet, of both streams.
    std::size_t queuedPackets() const;
    // The most one stream's queue holds, however long the other starves.
    static constexpr std::size_t kMaxQueuedPackets = 4096;

private:
    struct Engine;
    double position() const;
    void startOutput();
    void restartSoundAt(double seconds);

    AudioOutputFactory _outputs;
    std::shared_ptr<Engine> _engine;
    std::unique_ptr<AudioOutput> _output;
    bool _outputStarted = false;
};

} // namespace orvane
