#pragma once

#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

extern "C" {
struct AVFormatContext;
struct AVStream;
struct AVPacket;
}

namespace orvane {

// A local media file opened for reading, the one way this program opens files that came from
// other users: FFmpeg reads it through the "file" protocol alone (no playlists, concatenation or
// network can make it read anything else), only the containers a video or sound may come in are
// probed, at most kMaxStreams streams are read, and only the codecs this program plays are
// decoded, never past kMaxPixels a frame, not even while the streams are probed. A video stream
// whose stored size is absurd, or whose codec is not played here, is refused before anything is
// decoded; in a file whose streams appear only as it is read (FLV, MPEG-PS, MPEG-TS), probing
// decodes no video and the first picture is judged by a decoder that keeps the limits. A sound
// stream outside the bounds of sound played here is dropped. Not thread-safe: one thread reads
// at a time.
class SafeDemuxer {
public:
    // The largest side and area a frame may have; 8K video fits.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{64} * 1024 * 1024;
    // The largest single buffer FFmpeg may allocate in this process: one picture plane at the
    // pixel cap with samples wider than 8 bits (stored in 16), with room for its alignment.
    // Tables that a file declares (an MP4's sample sizes, say) are allocated before the file can
    // be found lying; they are held to it too.
    static constexpr std::size_t kMaxAllocation =
        2 * std::size_t(kMaxPixels) + (std::size_t{16} << 20);
    // A video, its sound and a few more tracks; files with more are not ours to play.
    static constexpr int kMaxStreams = 8;
    // The sound played here: what phones, cameras and studios record, from telephone to
    // high-resolution rates, mono to 7.1.
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 384000;
    static constexpr int kMaxChannels = 8;
    // The decoders (FFmpeg's names) of the codecs played here, for the "codec_whitelist" option.
    static const char* decoderWhitelist();

    ~SafeDemuxer();
    SafeDemuxer(const SafeDemuxer&) = delete;
    SafeDemuxer& operator=(const SafeDemuxer&) = delete;

    // Nothing when the path is not a regular file, FFmpeg refuses it, or a video stream is there
    // but refused. A file with neither video nor sound it plays is refused too. `error` (when
    // given) receives why.
    static std::unique_ptr<SafeDemuxer> open(const QString& path, QString* error = nullptr);

    AVFormatContext* format() const { return _format; }
    // The first real video stream (cover art in sound files does not count), or -1.
    int videoStream() const { return _video; }
    // The first sound stream, or -1 (also when it is not played here: the video plays silently).
    int audioStream() const { return _audio; }
    AVStream* stream(int index) const;

    // The stored size of the video stream (0×0 without one).
    QSize storedSize() const;
    // The clockwise turn in degrees the display matrix asks for, as stored (not snapped); 0
    // without a matrix or video stream.
    double rotationDegrees() const { return _rotation; }
    // The file's length in seconds; NaN when it does not say.
    double durationSeconds() const;
    // The video stream's start time in its own time base (0 when unknown).
    std::int64_t startTime(int streamIndex) const;

    // Reads the next packet; a negative FFmpeg status at the end or on an error.
    int read(AVPacket* packet);
    // Moves to the key frame at or before `ms` of `streamIndex` (the start when that fails).
    void seekBackTo(int streamIndex, std::int64_t ms);

    static bool sizeAllowed(int width, int height);
    // Whether sound of this rate and count of channels is played here.
    static bool soundAllowed(int sampleRate, int channels);
    // Whether a stream of this codec (an AVCodecID) is decoded here: H.264, HEVC, VP8, VP9, AV1
    // and MPEG-4 video; AAC, Opus, Vorbis, MP3, FLAC and PCM sound.
    static bool codecAllowed(int codecId);
    // The clockwise turn snapped to quarters, in degrees (0, 90, 180 or 270).
    static int snappedRotation(double degrees);
    static QString errorText(int status);

private:
    SafeDemuxer() = default;
    void dropReadAhead();

    AVFormatContext* _format = nullptr;
    // Packets read while the first picture was judged, handed out again before the file is read
    // on.
    std::deque<AVPacket*> _readAhead;
    int _video = -1;
    int _audio = -1;
    double _rotation = 0;
};

} // namespace orvane
