#pragma once

#include "native/vexo/camera/camera_backend.h"
#include "native/vexo/camera/movie_writer.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace orvane::camera {

// The path of the finished movie, or why there is none.
using RecordingOutcome = std::variant<QString, CameraError>;

// The timing of one recording, on one thread: the movie starts at the first usable frame, sound
// never runs ahead of the newest written frame, each track ends at its first sample after the
// stop time, and every step is told as a diagnostic line. The writer does the encoding.
class MovieRecorder {
public:
    struct Setup {
        QString path;
        // Clockwise turn that shows the frames upright.
        int rotationDegrees = 0;
        bool hasAudio = false;
    };
    using Completion = std::function<void(RecordingOutcome)>;

    // How long a stop waits for a frame after its time before the movie ends with what it has.
    static constexpr std::chrono::milliseconds kStopDeadline{2000};

    MovieRecorder(Setup setup, std::unique_ptr<MovieWriter> writer, Clock now,
                  std::function<void(QString)> diagnostic);

    // Fixes the provisional start: nothing captured before it is written.
    void start();
    void appendVideo(const QImage& frame, std::chrono::microseconds at);
    void appendAudio(const SoundChunk& sound);
    // Asks for the movie; a second stop shares the first's outcome.
    void stop(Completion completion);
    // The stop's deadline: a camera that delivers nothing more ends the movie with what it has.
    void stopDeadlinePassed();
    // Drops the movie; an awaited stop learns "Recording cancelled".
    void cancel();
    bool done() const { return _outcome.has_value(); }

private:
    void fail(std::optional<CameraError> error);
    void failOnce(std::optional<CameraError> error);
    void finish();
    void complete(RecordingOutcome outcome);
    bool appendOrHold(const SoundChunk& sound);
    bool appendSoundNow(const SoundChunk& sound);
    bool drainHeldSound();
    std::optional<CameraError> writerError() const;
    void removeFile() const;
    void say(const QString& line) const;

    Setup _setup;
    std::unique_ptr<MovieWriter> _writer;
    Clock _now;
    std::function<void(QString)> _diagnostic;

    bool _videoInput = false;
    bool _audioInput = false;
    std::optional<std::chrono::microseconds> _startTime;
    std::optional<std::chrono::microseconds> _stopTime;
    std::optional<std::chrono::microseconds> _lastVideoTime;
    bool _startedSession = false;
    bool _stopped = false;
    bool _hasAllVideo = false;
    bool _hasAllAudio = false;
    bool _failed = false;
    std::vector<SoundChunk> _heldSound;
    std::vector<Completion> _completions;
    std::optional<RecordingOutcome> _outcome;
    int _videoReceived = 0;
    int _videoAppended = 0;
    int _audioReceived = 0;
    int _audioAppended = 0;
    int _audioQueued = 0;
};

// Recorder error codes and their texts.
CameraError recorderError(int code);

} // namespace orvane::camera
