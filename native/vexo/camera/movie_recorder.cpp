/*
 * Turns stamped frames and sound chunks into one movie and ends with one outcome, a path or an
 * error. Frames drive the state: they add the video track, start the writer, open the session and
 * release sound held back until the picture catches up. Once the session is open, a stop just sets
 * an end time, and later samples or stopDeadlinePassed() lead to finish(). The ways out meet in
 * complete(), which keeps the outcome for later stops. The clock and the sample stamps must share
 * one timeline, because they are compared directly.
 */
#include "native/vexo/camera/movie_recorder.h"

#include <QFile>
#include <QFileInfo>

namespace orvane::camera {

// A code without a case of its own comes back as -41, so recorderError(-1) carries -41, not -1.
CameraError recorderError(int code) {
    switch (code) {
    case -11:
        return {code, QStringLiteral("Recording stopped before any samples were written")};
    case -12:
        return {code, QStringLiteral("Recording cancelled")};
    case -30:
        return {code, QStringLiteral("canAdd videoInput failed")};
    case -40:
        return {code, QStringLiteral("writer missing on finish")};
    default:
        return {-41, QStringLiteral("AVAssetWriter failed")};
    }
}

MovieRecorder::MovieRecorder(Setup setup, std::unique_ptr<MovieWriter> writer, Clock now,
                             std::function<void(QString)> diagnostic)
    : _setup(std::move(setup))
    , _writer(std::move(writer))
    , _now(std::move(now))
    , _diagnostic(std::move(diagnostic)) {}

void MovieRecorder::start() {
    _startTime = _now();
    say(QStringLiteral("start: file=%1 hasAudio=%2")
            .arg(QFileInfo(_setup.path).fileName(),
                 _setup.hasAudio ? QStringLiteral("true") : QStringLiteral("false")));
}

void MovieRecorder::appendVideo(const QImage& frame, std::chrono::microseconds at) {
    if (_stopped || _failed || !_writer || frame.isNull()) {
        return;
    }
    ++_videoReceived;
    // The track is added on the first frame because its size is taken from there.
    if (!_videoInput) {
        if (!_writer->addVideoTrack(frame.size(), _setup.rotationDegrees)) {
            failOnce(recorderError(-30));
            return;
        }
        _videoInput = true;
        say(QStringLiteral("video input added"));
    }
    if (_writer->status() == MovieWriter::Status::Unknown) {
        if (_startTime && at < *_startTime) {
            return;
        }
        // Writing waits for the sound track when sound is expected.
        if (_audioInput || !_setup.hasAudio) {
            if (!_writer->startWriting()) {
                failOnce(writerError());
                return;
            }
            say(QStringLiteral("startWriting"));
        }
        // The frame that starts the writer is not written; a following one opens the session.
        return;
    }
    // The start moves from the clock reading to this frame, which shuts out sound from the gap.
    // With start() at 10.000 s, a frame at 10.033 starting the writer and one at 10.066 opening
    // the session, a chunk stamped 10.050 is not written.
    if (_writer->status() == MovieWriter::Status::Writing && !_startedSession) {
        _writer->startSession(at);
        _startTime = at;
        _lastVideoTime = at;
        _startedSession = true;
        say(QString::asprintf("startSession at %.3fs", double(at.count()) / 1e6));
    }
    if (!_startTime || *_startTime > at || _writer->status() != MovieWriter::Status::Writing ||
        !_startedSession) {
        return;
    }
    // A frame exactly at the stop time still belongs to the movie. With a stop at 5.000 s, one at
    // 5.010 is left out and marks the picture as ended; if sound is still open, the finish is left
    // to appendAudio() or the deadline.
    if (_stopTime && at > *_stopTime) {
        _hasAllVideo = true;
        if ((!_setup.hasAudio || _hasAllAudio) && !_stopped && !_failed) {
            _stopped = true;
            finish();
        }
        return;
    }
    // A refused frame is skipped without failing the recording. _lastVideoTime then stays put, so
    // sound cannot pass the picture.
    if (_writer->appendVideo(frame, at)) {
        _lastVideoTime = at;
        ++_videoAppended;
    }
    if (!drainHeldSound()) {
        failOnce(writerError());
    }
}

void MovieRecorder::appendAudio(const SoundChunk& sound) {
    if (_stopped || _failed || !_setup.hasAudio || !_writer || sound.frameCount() == 0) {
        return;
    }
    ++_audioReceived;
    // The track is added before the time checks, so even a chunk too early to be written lets
    // appendVideo() start the writer.
    if (!_audioInput) {
        if (!_writer->addAudioTrack(sound.sampleRate, sound.channels)) {
            say(QStringLiteral("canAdd audioInput failed"));
            return;
        }
        _audioInput = true;
        say(QStringLiteral("audio input added sr=%1 ch=%2")
                .arg(QString::number(double(sound.sampleRate), 'f', 1))
                .arg(sound.channels));
    }
    if (!_startTime || sound.at < *_startTime) {
        return;
    }
    if (_stopTime && sound.at > *_stopTime) {
        _hasAllAudio = true;
        if (_hasAllVideo && !_stopped && !_failed) {
            _stopped = true;
            finish();
        }
        return;
    }
    // Held chunks go first, which keeps sound in its order of arrival.
    const bool drained = drainHeldSound();
    if (!drained || !appendOrHold(sound)) {
        failOnce(writerError());
    }
}

bool MovieRecorder::appendOrHold(const SoundChunk& sound) {
    // Sound is written only up to the newest written frame; before the first frame it is
    // dropped, since the movie has not begun.
    if (_lastVideoTime && sound.end() > *_lastVideoTime) {
        _heldSound.push_back(sound);
        ++_audioQueued;
        return true;
    }
    return appendSoundNow(sound);
}

bool MovieRecorder::appendSoundNow(const SoundChunk& sound) {
    // Dropped sound counts as success, since false makes the callers fail the whole recording.
    if (!_startedSession || !_audioInput) {
        return true;
    }
    if (_writer->appendAudio(sound)) {
        ++_audioAppended;
        return true;
    }
    // A refusal is a failure only if the writer also reports an error.
    return !_writer->error().has_value();
}

bool MovieRecorder::drainHeldSound() {
    if (_heldSound.empty()) {
        return true;
    }
    bool failed = false;
    std::vector<SoundChunk> kept;
    for (auto& sound : _heldSound) {
        // After a failure the remaining chunks are kept in order and not tried; the one that
        // failed is gone.
        if (failed || (_lastVideoTime && sound.end() > *_lastVideoTime)) {
            kept.push_back(std::move(sound));
        } else if (!appendSoundNow(sound)) {
            failed = true;
        }
    }
    _heldSound = std::move(kept);
    return !failed;
}

void MovieRecorder::stop(Completion completion) {
    if (_outcome) {
        completion(*_outcome);
        return;
    }
    // Checked before the push: a second caller joins the list, and the stop time stays that of the
    // first.
    const bool awaited = !_completions.empty();
    _completions.push_back(std::move(completion));
    if (awaited) {
        return;
    }
    _stopTime = _now();
    say(QStringLiteral("stop: vRecv=%1 vApp=%2 aRecv=%3 aApp=%4 aQueued=%5")
            .arg(_videoReceived)
            .arg(_videoAppended)
            .arg(_audioReceived)
            .arg(_audioAppended)
            .arg(_heldSound.size()));
    if (_startedSession) {
        // With no sound received, no late chunk may come to end that track, so it is marked as
        // ended here and the next frame past the stop time can finish alone.
        if (!_audioInput || _audioReceived == 0) {
            _hasAllAudio = true;
        }
        return;
    }
    if (_writer) {
        _writer->cancelWriting();
    }
    _failed = true;
    removeFile();
    complete(recorderError(-11));
}

void MovieRecorder::stopDeadlinePassed() {
    // A deadline that fires after the outcome is known, or without a stop, has no effect.
    if (_completions.empty() || _stopped || _failed) {
        return;
    }
    _hasAllVideo = true;
    _hasAllAudio = true;
    _stopped = true;
    finish();
}

void MovieRecorder::cancel() {
    if (_stopped || _failed) {
        return;
    }
    _stopped = true;
    _heldSound.clear();
    if (_writer && _writer->status() == MovieWriter::Status::Writing) {
        _writer->cancelWriting();
    }
    removeFile();
    say(QStringLiteral("cancel: vRecv=%1 aRecv=%2").arg(_videoReceived).arg(_audioReceived));
    complete(recorderError(-12));
}

void MovieRecorder::finish() {
    // The last drain writes what the newest frame already covers; sound beyond it stays held and
    // is reported as aQueuedDrop.
    drainHeldSound();
    if (!_writer) {
        complete(recorderError(-40));
        return;
    }
    if (_writer->status() != MovieWriter::Status::Writing) {
        say(QStringLiteral("finish skipped — writer.status=%1").arg(int(_writer->status())));
        fail(writerError());
        return;
    }
    say(QStringLiteral("finishWriting: vRecv=%1 vApp=%2 aRecv=%3 aApp=%4 aQueuedDrop=%5")
            .arg(_videoReceived)
            .arg(_videoAppended)
            .arg(_audioReceived)
            .arg(_audioAppended)
            .arg(_heldSound.size()));
    _writer->finishWriting();
    if (_writer->status() == MovieWriter::Status::Completed) {
        complete(_setup.path);
    } else {
        fail(writerError());
    }
}

void MovieRecorder::fail(std::optional<CameraError> error) {
    removeFile();
    complete(error.value_or(recorderError(-41)));
}

void MovieRecorder::failOnce(std::optional<CameraError> error) {
    if (_failed) {
        return;
    }
    _failed = true;
    if (_writer) {
        // Closing comes before fail() removes the file, because some platforms refuse to delete an
        // open one.
        _writer->cancelWriting();
    }
    fail(std::move(error));
}

void MovieRecorder::complete(RecordingOutcome outcome) {
    // The outcome is stored and the list emptied before the calls, so a completion that calls
    // stop() again is answered at once and does not change the list being walked.
    _outcome = outcome;
    for (auto& completion : std::exchange(_completions, {})) {
        completion(outcome);
    }
}

// An empty result means the writer gave no text; fail() then falls back to the general -41 error.
std::optional<CameraError> MovieRecorder::writerError() const {
    if (_writer) {
        if (auto text = _writer->error()) {
            return CameraError{-41, *text};
        }
    }
    return std::nullopt;
}

void MovieRecorder::removeFile() const {
    QFile::remove(_setup.path);
}

void MovieRecorder::say(const QString& line) const {
    if (_diagnostic) {
        _diagnostic(line);
    }
}

} // namespace orvane::camera
