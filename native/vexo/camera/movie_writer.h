#pragma once

#include "native/vexo/camera/camera_backend.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane::camera {

// Writes one MP4 file from stamped frames and sound; the recorder decides what reaches it and
// when. One thread at a time; appends block while the encoder catches up, so memory stays
// bounded.
class MovieWriter {
public:
    enum class Status { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

    virtual ~MovieWriter() = default;
    // The video track, turned for display by `rotationDegrees` clockwise (0, 90, 180 or 270).
    virtual bool addVideoTrack(QSize size, int rotationDegrees) = 0;
    virtual bool addAudioTrack(int sampleRate, int channels) = 0;
    virtual bool startWriting() = 0;
    // The time of the movie's first frame; earlier samples are not written.
    virtual void startSession(std::chrono::microseconds at) = 0;
    virtual bool appendVideo(const QImage& frame, std::chrono::microseconds at) = 0;
    virtual bool appendAudio(const SoundChunk& sound) = 0;
    // Flushes the encoders and closes the file; Completed on success.
    virtual void finishWriting() = 0;
    // Closes the file without finishing it.
    virtual void cancelWriting() = 0;
    virtual Status status() const = 0;
    virtual std::optional<QString> error() const = 0;
};

// Makes the writer of a new movie at `path`; nothing, with `error` set, when it cannot.
using MovieWriterFactory =
    std::function<std::unique_ptr<MovieWriter>(const QString& path, QString* error)>;

// libx264 H.264 (yuv420p, about 6 Mbit/s at 720p, a key frame every 2 s) and AAC at 128 kbit/s.
std::unique_ptr<MovieWriter> openFfmpegMovieWriter(const QString& path, QString* error);

} // namespace orvane::camera
