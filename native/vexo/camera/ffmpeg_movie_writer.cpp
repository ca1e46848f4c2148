// The camera's movie writer on FFmpeg's libraries: H.264 through libx264 and AAC in MP4. Lives
// in the media module with the rest of the FFmpeg code.

#include "native/vexo/camera/movie_writer.h"
#include "native/vexo/frame_composition.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <algorithm>
#include <cstring>

namespace orvane::camera {
namespace {

constexpr AVRational kMicroseconds{1, 1000000};
// One frame at 30 per second is exactly 3000 ticks, which whole microseconds cannot express.
constexpr AVRational kVideoTimeBase{1, 90000};
// A hint for the encoder and the measure for its key frames. The real frame times come from the
// callers' timestamps, not from counting frames.
constexpr int kFramesPerSecond = 30;
// About 6 Mbit/s at 720p, scaled with the picture's area.
constexpr std::int64_t kBitsPerPixelSecond = 6000000 / (1280 * 720);
constexpr std::int64_t kAudioBitRate = 128000;

// For a code it does not know, `av_strerror` still writes a generic text, so the message is not
// left empty.
QString ffmpegText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Expects its calls in order: `open`, the tracks, `startWriting`, `startSession`, the appends,
// then `finishWriting` or `cancelWriting`. The status guards this, as appends are refused unless
// it is Writing. A failed encoder or file call goes through `fail`, which keeps the reason and
// ends the appends.
class FfmpegMovieWriter final : public MovieWriter {
public:
    explicit FfmpegMovieWriter(QString path) : _path(std::move(path)) {}
    ~FfmpegMovieWriter() override {
        // Comes before the contexts are freed, because `avformat_free_context` does not close the
        // output it points to. No trailer is written here. The streams belong to the format
        // context and go with it.
        closeFile();
        sws_freeContext(_scaler);
        swr_free(&_resampler);
        if (_fifo) {
            av_audio_fifo_free(_fifo);
        }
        av_frame_free(&_picture);
        av_frame_free(&_sound);
        av_packet_free(&_packet);
        avcodec_free_context(&_video);
        avcodec_free_context(&_audio);
        avformat_free_context(_format);
    }

    bool open(QString* error) {
        const QByteArray path = QFile::encodeName(_path);
        // Only sets up the muxer in memory; the file on disk is not created until `startWriting`.
        const int made = avformat_alloc_output_context2(&_format, nullptr, "mp4", path.constData());
        _packet = av_packet_alloc();
        if (made < 0 || !_format || !_packet) {
            *error = QStringLiteral("Cannot write MP4: %1").arg(ffmpegText(made));
            return false;
        }
        return true;
    }

    // Takes one video track per movie. The sides are made even because 4:2:0 stores one colour
    // sample per two by two pixels: a 641x480 picture gets a 642x480 track.
    bool addVideoTrack(QSize size, int rotationDegrees) override {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec || _video || size.width() < 2 || size.height() < 2) {
            return fail(QStringLiteral("no H.264 encoder"));
        }
        _video = avcodec_alloc_context3(codec);
        _video->width = frame_composition::evenSide(size.width());
        _video->height = frame_composition::evenSide(size.height());
        _video->pix_fmt = AV_PIX_FMT_YUV420P;
        _video->time_base = kVideoTimeBase;
        _video->framerate = {kFramesPerSecond, 1};
        // At most 60 frames lie between key frames, about two seconds, which bounds how far a
        // player must decode after a seek.
        _video->gop_size = 2 * kFramesPerSecond;
        // Without B-frames the packets leave the encoder in the order in which they are shown.
        _video->max_b_frames = 0;
        // Two encoder threads: the camera, the preview and the rest of the program share the
        // machine.
        _video->thread_count = 2;
        // The constant is a whole-number division, 6000000 / 921600 = 6, so 1280x720 gets 5529600
        // bit/s and 640x480 gets 1843200.
        _video->bit_rate = kBitsPerPixelSecond * _video->width * _video->height;
        // MP4 keeps the codec's parameter sets in its header instead of in the packets. The flag
        // has to be set before the encoder is opened, which is when they are made.
        if (_format->oformat->flags & AVFMT_GLOBALHEADER) {
            _video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        av_opt_set(_video->priv_data, "preset", "veryfast", 0);
        if (const int opened = avcodec_open2(_video, codec, nullptr); opened < 0) {
            return fail(ffmpegText(opened));
        }
        _videoStream = avformat_new_stream(_format, nullptr);
        // Has to follow `avcodec_open2`: the parameters copied here include the header data that
        // opening produced.
        avcodec_parameters_from_context(_videoStream->codecpar, _video);
        _videoStream->time_base = _video->time_base;
        // The pixels are stored unturned and the rotation goes along as stream data for the player
        // to apply, so a full turn needs none.
        if (rotationDegrees % 360 != 0) {
            // The display matrix turns counter-clockwise.
            auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(
                _videoStream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            if (matrix) {
                av_display_rotation_set(matrix, -rotationDegrees);
            }
        }
        _picture = av_frame_alloc();
        _picture->format = _video->pix_fmt;
        _picture->width = _video->width;
        _picture->height = _video->height;
        return av_frame_get_buffer(_picture, 0) >= 0 || fail(QStringLiteral("out of memory"));
    }

    // None of its refusals calls `fail`: a sound track that cannot be added does not by itself
    // mark the movie as failed.
    bool addAudioTrack(int sampleRate, int channels) override {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        // The tracks must be complete before `startWriting`, since the MP4 header written there
        // describes them.
        if (!codec || _audio || sampleRate <= 0 || channels <= 0 || _status != Status::Unknown) {
            return false;
        }
        _audio = avcodec_alloc_context3(codec);
        _audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        _audio->sample_rate = sampleRate;
        av_channel_layout_default(&_audio->ch_layout, channels);
        _audio->bit_rate = kAudioBitRate;
        // Timestamps count samples: at 48000 Hz a frame of 1024 samples moves the time on by 1024,
        // about 21 ms.
        _audio->time_base = {1, sampleRate};
        if (_format->oformat->flags & AVFMT_GLOBALHEADER) {
            _audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(_audio, codec, nullptr) < 0) {
            // Also sets `_audio` back to null, which the other methods read as a movie without
            // sound.
            avcodec_free_context(&_audio);
            return false;
        }
        _audioStream = avformat_new_stream(_format, nullptr);
        avcodec_parameters_from_context(_audioStream->codecpar, _audio);
        _audioStream->time_base = _audio->time_base;
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, channels);
        // Changes just the sample format, from interleaved 16-bit to planar float. Rate and
        // channels are equal on both sides, so as many samples come out as go in.
        swr_alloc_set_opts2(&_resampler, &_audio->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate,
                            &layout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        // The size is only a start; the FIFO grows when more is written.
        _fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, _audio->frame_size);
        _sound = av_frame_alloc();
        if (!_resampler || swr_init(_resampler) < 0 || !_fifo || !_sound) {
            return false;
        }
        _channels = channels;
        return true;
    }

    bool startWriting() override {
        if (!_video) {
            return fail(QStringLiteral("no video track"));
        }
        const QByteArray path = QFile::encodeName(_path);
        // Creates the file or empties an existing one. If the header then fails, it stays open
        // until `cancelWriting` or the destructor closes it.
        if (const int opened = avio_open(&_format->pb, path.constData(), AVIO_FLAG_WRITE);
            opened < 0) {
            return fail(ffmpegText(opened));
        }
        if (const int written = avformat_write_header(_format, nullptr); written < 0) {
            return fail(ffmpegText(written));
        }
        // Set only after the header is written, so no packet or trailer can come before it.
        _status = Status::Writing;
        return true;
    }

    void startSession(std::chrono::microseconds at) override { _sessionStart = at; }

    bool appendVideo(const QImage& given, std::chrono::microseconds at) override {
        // A frame from before the session start is left out by returning false, without failing
        // the movie.
        if (_status != Status::Writing || at < _sessionStart) {
            return false;
        }
        // On a little-endian machine RGB32 lies in memory as blue, green, red and an unused byte,
        // which matches the BGRA given to the scaler.
        const QImage frame = withEvenSides(given.format() == QImage::Format_RGB32
                                               ? given
                                               : given.convertToFormat(QImage::Format_RGB32));
        std::int64_t pts =
            av_rescale_q((at - _sessionStart).count(), kMicroseconds, kVideoTimeBase);
        // Timestamps must rise strictly. A frame that lands on or before the last one is moved to
        // one tick, 1/90000 s, after it. The start value of -1 lets the first frame keep 0.
        if (pts <= _lastVideoPts) {
            pts = _lastVideoPts + 1;
        }
        // The context is reused while the frame size stays the same and rebuilt when it changes; a
        // frame of another size is scaled to the track's.
        _scaler = sws_getCachedContext(_scaler, frame.width(), frame.height(), AV_PIX_FMT_BGRA,
                                       _video->width, _video->height, AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
        // The encoder may still refer to the last picture's buffer. This call gives `_picture` a
        // new one in that case, so the frame being encoded is not overwritten.
        if (!_scaler || av_frame_make_writable(_picture) < 0) {
            return fail(QStringLiteral("cannot convert the frame"));
        }
        const uint8_t* source[] = {frame.constBits()};
        const int stride[] = {int(frame.bytesPerLine())};
        sws_scale(_scaler, source, stride, 0, frame.height(), _picture->data, _picture->linesize);
        _picture->pts = pts;
        _lastVideoPts = pts;
        return encode(_video, _videoStream, _picture);
    }

    bool appendAudio(const SoundChunk& sound) override {
        if (_status != Status::Writing || !_audio || sound.channels != _channels) {
            return false;
        }
        // Only the first chunk's time places the sound; from then on `encodeSound` counts samples.
        // A first chunk 20 ms into the session starts at 960 for 48000 Hz, and one from before the
        // session starts at 0.
        if (!_audioStarted) {
            _audioStarted = true;
            const auto offset = std::max(std::chrono::microseconds(0), sound.at - _sessionStart);
            _audioPts = av_rescale_q(offset.count(), kMicroseconds, _audio->time_base);
        }
        const int frames = sound.frameCount();
        uint8_t** planes = nullptr;
        // Room for as many samples as came in is enough, because the resampler keeps the rate.
        if (av_samples_alloc_array_and_samples(&planes, nullptr, _channels, frames,
                                               AV_SAMPLE_FMT_FLTP, 0) < 0) {
            return fail(QStringLiteral("out of memory"));
        }
        const auto* input = reinterpret_cast<const uint8_t*>(sound.samples.constData());
        const int converted = swr_convert(_resampler, planes, frames, &input, frames);
        if (converted > 0) {
            av_audio_fifo_write(_fifo, reinterpret_cast<void**>(planes), converted);
        }
        // The channels share one block that starts at the first plane, so this frees the samples
        // and the next call frees the pointer array. Both happen before either outcome returns.
        av_freep(&planes[0]);
        av_freep(&planes);
        return converted >= 0 ? encodeSound(false) : fail(ffmpegText(converted));
    }

    // Empties both encoders before the trailer, sound first: the rest of the FIFO goes in, then a
    // null frame makes the encoder release what it holds. In a state other than Writing this does
    // nothing, so an earlier failure stays as it was.
    void finishWriting() override {
        if (_status != Status::Writing) {
            return;
        }
        const bool flushed =
            (!_audio || (encodeSound(true) && encode(_audio, _audioStream, nullptr))) &&
            encode(_video, _videoStream, nullptr);
        // Written even after a failed flush. MP4 gets its index of samples here, and players need
        // it to read the file.
        const int trailer = av_write_trailer(_format);
        closeFile();
        if (!flushed || trailer < 0) {
            // A failed flush has already left its reason in `_error`; that reason is kept unless
            // the trailer failed too.
            fail(trailer < 0 ? ffmpegText(trailer) : _error.value_or(QString()));
            return;
        }
        _status = Status::Completed;
    }

    // Closes the file without a trailer and leaves it on disk. A movie already completed or failed
    // keeps its status.
    void cancelWriting() override {
        closeFile();
        if (_status == Status::Unknown || _status == Status::Writing) {
            _status = Status::Cancelled;
        }
    }

    Status status() const override { return _status; }
    std::optional<QString> error() const override { return _error; }

private:
    bool fail(const QString& why) {
        _error = why;
        _status = Status::Failed;
        return false;
    }

    // The frame with an odd side rounded up by repeating its edge, as the track was sized: the
    // picture is never stretched by a pixel.
    QImage withEvenSides(const QImage& frame) {
        const QSize even(frame_composition::evenSide(frame.width()),
                         frame_composition::evenSide(frame.height()));
        // An even-sided frame is returned as it is, sharing its pixels without a copy.
        if (even == frame.size()) {
            return frame;
        }
        if (_evenFrame.size() != even) {
            _evenFrame = QImage(even, QImage::Format_RGB32);
        }
        // Counts the frame's own pixels at four bytes each, as the two images' lines may differ in
        // length. For a width of 641 it copies 2564 bytes, and `repeatEdges` fills the 642nd
        // column.
        const auto lineBytes = std::size_t(frame.width()) * 4;
        for (int y = 0; y < frame.height(); ++y) {
            std::memcpy(_evenFrame.scanLine(y), frame.constScanLine(y), lineBytes);
        }
        frame_composition::repeatEdges(_evenFrame, frame.size());
        // The returned image shares its pixels with `_evenFrame`. `appendVideo` lets go of it
        // before the next frame, so `scanLine` can write into the same buffer again.
        return _evenFrame;
    }

    // `avio_closep` also clears the pointer, so finishing, cancelling and destroying may each call
    // this.
    void closeFile() {
        if (_format && _format->pb) {
            avio_closep(&_format->pb);
        }
    }

    // Whole encoder frames out of the FIFO; at the end the rest as one shorter frame.
    bool encodeSound(bool last) {
        // An encoder that takes frames of any length reports 0, and 1024 is used then. With a
        // frame size of 1024, 2500 waiting samples give two frames and leave 452, which go out
        // when `last` is set.
        const int frameSize = _audio->frame_size > 0 ? _audio->frame_size : 1024;
        while (av_audio_fifo_size(_fifo) >= frameSize || (last && av_audio_fifo_size(_fifo) > 0)) {
            const int take = std::min(frameSize, av_audio_fifo_size(_fifo));
            // Lets go of the previous buffer, which the encoder may still hold, and resets the
            // frame's fields, so they are all set again for the new one.
            av_frame_unref(_sound);
            _sound->nb_samples = take;
            _sound->format = _audio->sample_fmt;
            _sound->sample_rate = _audio->sample_rate;
            av_channel_layout_copy(&_sound->ch_layout, &_audio->ch_layout);
            if (av_frame_get_buffer(_sound, 0) < 0) {
                return fail(QStringLiteral("out of memory"));
            }
            av_audio_fifo_read(_fifo, reinterpret_cast<void**>(_sound->data), take);
            _sound->pts = _audioPts;
            _audioPts += take;
            if (!encode(_audio, _audioStream, _sound)) {
                return false;
            }
        }
        return true;
    }

    // Sends `frame` (null to flush) and writes every packet the encoder gives back.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (const int sent = avcodec_send_frame(codec, frame); sent < 0) {
            return fail(ffmpegText(sent));
        }
        // Takes packets until the encoder has no more, which leaves it ready for the next frame.
        // EAGAIN means that it wants more input, and EOF that a flush is complete.
        for (;;) {
            const int received = avcodec_receive_packet(codec, _packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return true;
            }
            if (received < 0) {
                return fail(ffmpegText(received));
            }
            // The muxer may have chosen another time base when it wrote the header, so the
            // stream's present one is used.
            av_packet_rescale_ts(_packet, codec->time_base, stream->time_base);
            _packet->stream_index = stream->index;
            // Takes over the packet's data and leaves `_packet` blank for the next round, so no
            // unref is needed. It may hold packets back to put sound and video in time order.
            if (const int written = av_interleaved_write_frame(_format, _packet); written < 0) {
                return fail(ffmpegText(written));
            }
        }
    }

    QString _path;
    AVFormatContext* _format = nullptr;
    AVPacket* _packet = nullptr;
    AVCodecContext* _video = nullptr;
    AVStream* _videoStream = nullptr;
    SwsContext* _scaler = nullptr;
    // The last frame whose odd side was rounded up, its buffer reused for the next.
    QImage _evenFrame;
    AVFrame* _picture = nullptr;
    AVCodecContext* _audio = nullptr;
    AVStream* _audioStream = nullptr;
    SwrContext* _resampler = nullptr;
    AVAudioFifo* _fifo = nullptr;
    AVFrame* _sound = nullptr;
    int _channels = 0;
    bool _audioStarted = false;
    // The time of the next sound frame, counted in samples from the session start.
    std::int64_t _audioPts = 0;
    std::int64_t _lastVideoPts = -1;
    std::chrono::microseconds _sessionStart{0};
    Status _status = Status::Unknown;
    std::optional<QString> _error;
};

} // namespace

// Returns null when the muxer cannot be set up, with the reason in `error` if the caller gave one.
// A path that cannot be written shows up later, in `startWriting`.
std::unique_ptr<MovieWriter> openFfmpegMovieWriter(const QString& path, QString* error) {
    auto writer = std::make_unique<FfmpegMovieWriter>(path);
    QString why;
    if (!writer->open(&why)) {
        if (error) {
            *error = why;
        }
        return nullptr;
    }
    return writer;
}

} // namespace orvane::camera
