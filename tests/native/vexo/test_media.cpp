/*
 * Builds media for tests: JPEG, PNG and MP3 bytes put together by hand, and clips coded and muxed
 * through FFmpeg. For a clip, one state owns the output container and a reused packet; the picture
 * and sound tracks add their streams before the header is written, then supply packets in time
 * order, and are flushed before the trailer. Frame pictures carry their index as a colour, which
 * can be read back from a decoded pixel. The functions that write files return false on failure
 * and may leave a partly written file behind.
 */
#include "tests/native/vexo/test_media.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace orvane::test {
namespace {

// Writes the lowest width bytes of the value, highest first: 0x0112 with width 2 gives 01 12.
// Higher bytes that don't fit are dropped.
void appendBigEndian(QByteArray& bytes, quint32 value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

// An APP1 segment holding a one-entry TIFF directory: the orientation tag.
QByteArray exifOrientationSegment(int orientation) {
    // "MM" declares big-endian numbers, which is what lets appendBigEndian write all the fields
    // below. The length is given because the literal contains a zero byte.
    QByteArray tiff("MM\0\x2A", 4);
    // Offsets count from the start of this TIFF header, not of the file: 4 bytes of mark and 4 of
    // this offset make 8.
    appendBigEndian(tiff, 8, 4);      // first directory right after the header
    appendBigEndian(tiff, 1, 2);      // one entry
    appendBigEndian(tiff, 0x0112, 2); // Orientation
    appendBigEndian(tiff, 3, 2);      // SHORT
    appendBigEndian(tiff, 1, 4);      // one value
    // A value shorter than the four-byte field sits at its front, so the two bytes of padding must
    // come after it.
    appendBigEndian(tiff, quint32(orientation), 2);
    appendBigEndian(tiff, 0, 2); // padding of the value field
    appendBigEndian(tiff, 0, 4); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker. Here the TIFF part has 26 bytes, the
    // payload 32, so 34 is written.
    appendBigEndian(segment, quint32(payload.size() + 2), 2);
    return segment + payload;
}

// An APP1 segment whose first directory points at an EXIF directory holding one entry: the
// date and time the picture was taken, 19 characters "YYYY:MM:DD HH:MM:SS" and a terminating zero.
QByteArray exifTakenSegment(const QByteArray& taken) {
    QByteArray tiff("MM\0\x2A", 4);
    appendBigEndian(tiff, 8, 4);      // first directory right after the header
    appendBigEndian(tiff, 1, 2);      // one entry
    appendBigEndian(tiff, 0x8769, 2); // the EXIF directory's offset
    appendBigEndian(tiff, 4, 2);      // LONG
    appendBigEndian(tiff, 1, 4);      // one value
    // 8 bytes of header, 2 of entry count, 12 for the entry and 4 for the next directory's offset
    // make 26.
    appendBigEndian(tiff, 26, 4);     // right after this directory
    appendBigEndian(tiff, 0, 4);      // no next directory
    appendBigEndian(tiff, 1, 2);      // one entry
    appendBigEndian(tiff, 0x9003, 2); // DateTimeOriginal
    appendBigEndian(tiff, 2, 2);      // ASCII
    // The count includes the terminating zero, so 19 characters give 20. A value of more than four
    // bytes is stored elsewhere and the entry holds its offset; a text of under four characters
    // would have to sit in the entry itself, which this layout does not do.
    appendBigEndian(tiff, quint32(taken.size() + 1), 4);
    // The second directory starts at 26 and takes 2 + 12 + 4 bytes, so the text starts at 44.
    // Adding an entry to either directory shifts this offset.
    appendBigEndian(tiff, 44, 4); // the text, after this directory
    appendBigEndian(tiff, 0, 4);  // no next directory
    tiff += taken;
    tiff += '\0';
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    appendBigEndian(segment, quint32(payload.size() + 2), 2);
    return segment + payload;
}

// One encoded stream of the file being written.
struct EncodedStream {
    AVCodecContext* encoder = nullptr;
    // Belongs to the format context, which frees it; only the encoder is released here.
    AVStream* stream = nullptr;

    ~EncodedStream() { avcodec_free_context(&encoder); }
};

// Owns the output container and the one packet that both tracks use in turn. It has to outlive the
// tracks' use of their streams, since those streams are part of the container.
struct EncodeState {
    AVFormatContext* format = nullptr;
    AVPacket* packet = av_packet_alloc();

    ~EncodeState() {
        av_packet_free(&packet);
        if (format) {
            // Null until the file was opened. Freeing the format context does not close the file,
            // so this must happen first.
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }

    // Moves the packets the encoder has ready into the file. It succeeds when the encoder asks for
    // more input (EAGAIN) or, after a flush, has nothing left (EOF); other errors and failed
    // writes give false.
    bool drain(EncodedStream& encoded) {
        int status = 0;
        while ((status = avcodec_receive_packet(encoded.encoder, packet)) >= 0) {
            if (encoded.encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                packet->duration = 1; // one frame, so the file's length counts the last one
            }
            // The encoder counts in its own time base, while the muxer may have chosen another for
            // the stream when the header was written. With 1/25 and 1/12800, time 2 becomes 1024.
            av_packet_rescale_ts(packet, encoded.encoder->time_base, encoded.stream->time_base);
            packet->stream_index = encoded.stream->index;
            // This call takes over the packet's data and leaves the packet blank, so it can be
            // used for the next round at once.
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
    }

    bool open(EncodedStream& encoded, const AVCodec* codec, AVDictionary** options = nullptr) {
        // Must be set before the encoder is opened: it then puts its headers into its extradata,
        // from where they are copied to the stream, instead of into the packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            encoded.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(encoded.encoder, codec, options) < 0 ||
            avcodec_parameters_from_context(encoded.stream->codecpar, encoded.encoder) < 0) {
            return false;
        }
        // Only a wish: the muxer may replace it when it writes the header, which is why drain
        // rescales the times.
        encoded.stream->time_base = encoded.encoder->time_base;
        return true;
    }
};

// The video of a clip: pictures painted, converted and coded into one stream, by a new encoder
// when their size changes.
class PictureTrack {
public:
    // Keeps a reference, so the description must outlive the track.
    explicit PictureTrack(const TestVideo& video) : _video(video) {}
    ~PictureTrack() {
        sws_freeContext(_converter);
        av_frame_free(&_frame);
    }
    PictureTrack(const PictureTrack&) = delete;
    PictureTrack& operator=(const PictureTrack&) = delete;

    // Must run before the container's header is written, because the header describes the stream.
    bool open(EncodeState& state) {
        _encoded.stream = avformat_new_stream(state.format, nullptr);
        return _encoded.stream && start(state, _video.size);
    }

    bool write(EncodeState& state, int index) {
        // A negative laterSizeFrom means the size never changes. With 10, frames 0 to 9 have the
        // first size and frame 10 is the first with the later one.
        const bool later = _video.laterSizeFrom >= 0 && index >= _video.laterSizeFrom;
        const QSize size = later ? _video.laterSize : _video.size;
        // The current frame remembers the size in use, so the encoder is replaced only on a real
        // change. The old one is flushed first, or the pictures it still holds would be lost.
        if (size != QSize(_frame->width, _frame->height) && !(flush(state) && start(state, size))) {
            return false;
        }
        // A custom painter has to return a picture of the size it is given: the converter reads
        // that many rows and columns from it.
        const QImage painted =
            _video.paint ? _video.paint(index, size) : frameNumberPicture(index, size);
        const QImage rgba = painted.convertToFormat(QImage::Format_RGBA8888);
        // The encoder may still refer to the buffers of the previous picture; this gives the frame
        // its own copy in that case instead of painting over them.
        av_frame_make_writable(_frame);
        const uint8_t* source[4] = {rgba.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(rgba.bytesPerLine()), 0, 0, 0};
        sws_scale(_converter, source, strides, 0, _frame->height, _frame->data, _frame->linesize);
        // The encoder's time base is one frame, so the index is the time.
        _frame->pts = index;
        return avcodec_send_frame(_encoded.encoder, _frame) >= 0 && state.drain(_encoded);
    }

    bool flush(EncodeState& state) {
        // A null frame tells the encoder that no more input comes. It hands out what it held back
        // and accepts no further pictures afterwards.
        return avcodec_send_frame(_encoded.encoder, nullptr) >= 0 && state.drain(_encoded);
    }

private:
    // Runs once for the first size and again after each change of size. It replaces the encoder,
    // the frame and the converter together, since all three depend on the size and the pixel
    // format.
    bool start(EncodeState& state, QSize size) {
        const bool h264 = _video.codec == TestVideo::Codec::H264;
        const AVCodec* codec = h264 ? avcodec_find_encoder_by_name("libx264")
                                    : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        avcodec_free_context(&_encoded.encoder);
        _encoded.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        // The encoder is also missing when the FFmpeg libraries were built without it, such as
        // without libx264.
        if (!_encoded.encoder) {
            return false;
        }
        AVCodecContext* encoder = _encoded.encoder;
        const bool odd = size.width() % 2 != 0 || size.height() % 2 != 0;
        encoder->width = size.width();
        encoder->height = size.height();
        // 4:2:0 needs even sides in H.264; a clip with an odd side keeps every sample.
        encoder->pix_fmt = h264 && odd ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational{1, _video.framesPerSecond};
        encoder->framerate = AVRational{_video.framesPerSecond, 1};
        encoder->gop_size = _video.keyFrameInterval;
        // Without B-frames pictures are stored in the order they are shown.
        encoder->max_b_frames = 0;
        encoder->bit_rate = std::int64_t{size.width()} * size.height() * 4;
        AVDictionary* options = nullptr;
        if (h264) {
            av_dict_set(&options, "preset", "ultrafast", 0);
            av_dict_set(&options, "crf", "18", 0);
        }
        // Has to be read before the frame is replaced below; a null frame is the only sign that no
        // encoder was opened yet.
        const bool first = _frame == nullptr;
        bool opened = false;
        if (first) {
            opened = state.open(_encoded, codec, &options);
        } else {
            // A later encoder codes into the stream as it is: its headers travel in its packets.
            opened = avcodec_open2(encoder, codec, &options) >= 0;
        }
        // Opening leaves the options it did not use in the dictionary, so it is freed on success
        // and on failure alike.
        av_dict_free(&options);
        if (!opened) {
            return false;
        }
        // The rotation belongs to the stream and must be there before the header is written, so a
        // later encoder does not set it again.
        if (first && _video.rotationDegrees != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(
                _encoded.stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            // This muxer stores the matrix transposed: the angle given here comes back negated,
            // the way a phone's portrait recording reads (a clockwise turn).
            av_display_rotation_set(matrix, double(_video.rotationDegrees));
        }
        av_frame_free(&_frame);
        _frame = av_frame_alloc();
        _frame->format = encoder->pix_fmt;
        _frame->width = size.width();
        _frame->height = size.height();
        sws_freeContext(_converter);
        // Both sizes are the same: only the pixel format changes, from RGBA to the encoder's YUV.
        _converter = sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGBA, size.width(),
                                    size.height(), encoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
        return av_frame_get_buffer(_frame, 0) >= 0 && _converter;
    }

    const TestVideo& _video;
    EncodedStream _encoded;
    AVFrame* _frame = nullptr;
    SwsContext* _converter = nullptr;
};

// The sound of a clip: a tone coded as AAC, or packets stored as they are given.
class SoundTrack {
public:
    explicit SoundTrack(const TestVideo& video) : _video(video) {}
    ~SoundTrack() { av_frame_free(&_samples); }
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;

    // When this is false the track has no stream, and writeTestVideo then leaves out its other
    // methods.
    bool wanted() const { return _video.toneHz > 0 || _video.storedSound; }

    bool open(EncodeState& state, double seconds) {
        // The length in seconds is for the tone only; stored sound lasts as long as its packets.
        if (_video.storedSound) {
            return openStored(state);
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        _encoded.stream = codec ? avformat_new_stream(state.format, nullptr) : nullptr;
        _encoded.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!_encoded.stream || !_encoded.encoder) {
            return false;
        }
        AVCodecContext* encoder = _encoded.encoder;
        // Planar floats: each channel has its own data plane, which writeNext fills one after the
        // other.
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = 48000;
        encoder->bit_rate = 128000;
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&encoder->ch_layout, &stereo);
        // One tick is one sample, so times can be given as sample counts.
        encoder->time_base = AVRational{1, 48000};
        if (!state.open(_encoded, codec)) {
            return false;
        }
        _toneSamples = std::int64_t(seconds * 48000);
        _samples = av_frame_alloc();
        _samples->format = AV_SAMPLE_FMT_FLTP;
        // Known only after the encoder was opened. Zero means that it takes frames of any size,
        // and then 1024 samples are used.
        _samples->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        av_channel_layout_copy(&_samples->ch_layout, &encoder->ch_layout);
        _samples->sample_rate = 48000;
        return av_frame_get_buffer(_samples, 0) >= 0;
    }

    // When the next packet starts, in seconds; none when the track has ended.
    std::optional<double> nextTime() const {
        // Stored sound counts packets: with 1152 samples a packet at 44100 Hz, packet 2 starts at
        // 2304 / 44100, about 0.052 s. The tone counts samples.
        if (const auto& stored = _video.storedSound) {
            return _next < std::int64_t(stored->packets.size())
                       ? std::optional(double(_next) * stored->samplesPerPacket /
                                       stored->sampleRate)
                       : std::nullopt;
        }
        return _next < _toneSamples ? std::optional(double(_next) / 48000) : std::nullopt;
    }

    // May be called only while nextTime gives a value; the index into the stored packets is not
    // checked here.
    bool writeNext(EncodeState& state) {
        if (const auto& stored = _video.storedSound) {
            const QByteArray& bytes = stored->packets[std::size_t(_next)];
            av_packet_unref(state.packet);
            if (av_new_packet(state.packet, int(bytes.size())) < 0) {
                return false;
            }
            std::copy(bytes.begin(), bytes.end(), state.packet->data);
            // The time is first counted in samples, then rescaled to the time base the muxer
            // settled on.
            state.packet->pts = state.packet->dts = _next * stored->samplesPerPacket;
            state.packet->duration = stored->samplesPerPacket;
            state.packet->flags = AV_PKT_FLAG_KEY;
            state.packet->stream_index = _stream->index;
            av_packet_rescale_ts(state.packet, AVRational{1, stored->sampleRate},
                                 _stream->time_base);
            ++_next;
            return av_interleaved_write_frame(state.format, state.packet) >= 0;
        }
        av_frame_make_writable(_samples);
        // The last frame is filled up with silence. One second has 48000 samples: after 46 frames
        // of 1024 there are 896 left, followed by 128 zeros.
        const int count = int(std::min<std::int64_t>(_samples->nb_samples, _toneSamples - _next));
        const double pi = std::acos(-1.0);
        for (int channel = 0; channel < 2; ++channel) {
            auto* data = reinterpret_cast<float*>(_samples->data[channel]);
            for (int i = 0; i < _samples->nb_samples; ++i) {
                // Counted from the start of the sound and not of the frame, so the wave runs on
                // without a jump between frames.
                const double t = double(_next + i) / 48000;
                data[i] = i < count ? float(0.5 * std::sin(2 * pi * _video.toneHz * t)) : 0.0f;
            }
        }
        _samples->pts = _next;
        // Goes on by a whole frame and so may pass the end, in the example above to 48128, which
        // nextTime takes as ended.
        _next += _samples->nb_samples;
        return avcodec_send_frame(_encoded.encoder, _samples) >= 0 && state.drain(_encoded);
    }

    bool flush(EncodeState& state) {
        // Stored sound has no encoder, so the check must come first to keep the null encoder from
        // being used.
        return _video.storedSound ||
               (avcodec_send_frame(_encoded.encoder, nullptr) >= 0 && state.drain(_encoded));
    }

private:
    // No encoder is involved, so the parameters that one would supply are filled in by hand. They
    // are only what the header declares: the packets are not compared with them.
    bool openStored(EncodeState& state) {
        const StoredSound& stored = *_video.storedSound;
        _stream = avformat_new_stream(state.format, nullptr);
        if (!_stream || stored.sampleRate <= 0) {
            return false;
        }
        AVCodecParameters* parameters = _stream->codecpar;
        parameters->codec_type = AVMEDIA_TYPE_AUDIO;
        const bool mp3 = stored.codec == StoredSound::Codec::Mp3;
        parameters->codec_id = mp3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_PCM_S16LE;
        parameters->sample_rate = stored.sampleRate;
        av_channel_layout_default(&parameters->ch_layout, stored.channels);
        parameters->frame_size = stored.samplesPerPacket;
        if (!mp3) {
            parameters->bits_per_coded_sample = 16;
            // One sample of each channel: 4 bytes for stereo. At 48000 Hz that makes a bit rate of
            // 16 * 2 * 48000 = 1,536,000.
            parameters->block_align = 2 * stored.channels;
            parameters->bit_rate = std::int64_t{16} * stored.channels * stored.sampleRate;
        }
        _stream->time_base = AVRational{1, stored.sampleRate};
        return true;
    }

    const TestVideo& _video;
    EncodedStream _encoded;
    AVStream* _stream = nullptr;
    AVFrame* _samples = nullptr;
    std::int64_t _toneSamples = 0;
    // Packets written so far for stored sound, samples sent so far for a tone.
    std::int64_t _next = 0;
};

// Where the first slice of an H.264 access unit (Annex B) starts: its start code, with the
// leading zero of a four-byte one. The size of the unit when it has none.
qsizetype h264FirstSliceAt(const QByteArray& unit) {
    for (qsizetype i = 0; i + 3 < unit.size(); ++i) {
        // The low five bits of the byte after the start code are the unit's type: 1 is a slice of
        // an ordinary picture, 5 one of an IDR picture. Parameter sets have types 7 and 8 and are
        // passed over, so 0x67 gives 7 and the search goes on, while 0x65 gives 5 and ends it.
        const int type = unit[i + 3] & 0x1F;
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (type == 1 || type == 5)) {
            return i > 0 && unit[i - 1] == 0 ? i - 1 : i;
        }
    }
    return unit.size();
}

// A silent MPEG-1 layer III frame: 128 kbit/s, 44.1 kHz, 417 bytes.
QByteArray silentMp3Frame(bool stereo) {
    // The length follows from the header: 144 * 128000 / 44100, rounded down. Zeros after the
    // header mean that no sound data is coded.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    // The top two bits are the channel mode, 00 for stereo and 11 for mono. The frame length does
    // not depend on it.
    frame[3] = char(stereo ? 0x04 : 0xC4);
    return frame;
}

// Five levels in each of three colours give 125 different pictures. With a step of 48 the levels
// are 0, 48, 96, 144 and 192.
constexpr int kFrameNumberLevels = 5;
constexpr int kFrameNumberStep = 48;

} // namespace

// Only the tag is added. The pixels are not turned, so a reader that honours the tag shows another
// picture than one that ignores it.
QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    // Right after the start-of-image marker.
    return jpeg.left(2) + exifOrientationSegment(orientation) + jpeg.mid(2);
}

QByteArray jpegTakenAt(const QImage& image, const QByteArray& taken) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg.left(2) + exifTakenSegment(taken) + jpeg.mid(2);
}

QImage frameNumberPicture(int index, QSize size) {
    // The index is written in base 5 with red as the lowest digit: 38 is 3 + 2 * 5 + 1 * 25, so
    // red is 144, green 96 and blue 48. From 125 on the colours repeat.
    const int red = index % kFrameNumberLevels;
    const int green = (index / kFrameNumberLevels) % kFrameNumberLevels;
    const int blue = (index / (kFrameNumberLevels * kFrameNumberLevels)) % kFrameNumberLevels;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(qRgb(red * kFrameNumberStep, green * kFrameNumberStep, blue * kFrameNumberStep));
    // The last column and row are white, which is no frame colour: frameNumberOf gives none for
    // them.
    for (int y = 0; y < size.height(); ++y) {
        picture.setPixel(size.width() - 1, y, qRgb(255, 255, 255));
    }
    for (int x = 0; x < size.width(); ++x) {
        picture.setPixel(x, size.height() - 1, qRgb(255, 255, 255));
    }
    return picture;
}

std::optional<int> frameNumberOf(QRgb pixel) {
    int index = 0;
    int scale = 1;
    for (const int level : {qRed(pixel), qGreen(pixel), qBlue(pixel)}) {
        // Rounds to the nearest level and allows a deviation of 16, as lossy coding shifts
        // colours. 150 becomes digit 3, off by 6; 170 becomes digit 4 but is off by 22 and is
        // refused; 255 gives digit 5, which does not exist.
        const int digit = (level + kFrameNumberStep / 2) / kFrameNumberStep;
        if (digit >= kFrameNumberLevels || std::abs(level - digit * kFrameNumberStep) > 16) {
            return std::nullopt;
        }
        index += digit * scale;
        scale *= kFrameNumberLevels;
    }
    return index;
}

bool writeTestVideo(const QString& path, const TestVideo& video) {
    // The encoders' statistics are no test output.
    av_log_set_level(AV_LOG_ERROR);
    // Declared before the tracks, so it is destroyed after them and their streams stay valid until
    // then.
    EncodeState state;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&state.format, nullptr, video.container, file.constData()) <
        0) {
        return false;
    }
    // Without pictures this is zero, so a tone on its own needs soundSeconds to have any length.
    const double videoSeconds =
        video.withVideo ? double(video.frames) / video.framesPerSecond : 0.0;
    PictureTrack pictures(video);
    SoundTrack sound(video);
    if ((video.withVideo && !pictures.open(state)) ||
        (sound.wanted() &&
         !sound.open(state, video.soundSeconds > 0 ? video.soundSeconds : videoSeconds))) {
        return false;
    }
    // The file is created only after both tracks have opened, and the header comes after both
    // because it lists their streams.
    if (avio_open(&state.format->pb, file.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(state.format, nullptr) < 0) {
        return false;
    }
    const int frames = video.withVideo ? video.frames : 0;
    int nextFrame = 0;
    bool written = true;
    // The two streams go in by time, so the file interleaves them as a recorder would.
    while (written) {
        const std::optional<double> soundTime = sound.wanted() ? sound.nextTime() : std::nullopt;
        // On a tie the picture goes first. At 25 frames a second with sound packets of 1024
        // samples at 48000 Hz, the order is picture 0, sound at 0 and 0.021 s, picture 1 at 0.04
        // s, then sound at 0.043 s.
        if (nextFrame < frames &&
            (!soundTime || double(nextFrame) / video.framesPerSecond <= *soundTime)) {
            written = pictures.write(state, nextFrame++);
        } else if (soundTime) {
            written = sound.writeNext(state);
        } else {
            break;
        }
    }
    // The encoders may still hold pictures and sound, which have to be in the file before the
    // trailer completes it.
    written = written && (!video.withVideo || pictures.flush(state)) &&
              (!sound.wanted() || sound.flush(state));
    return written && av_write_trailer(state.format) >= 0;
}

// The codec, rate and channel count stay at StoredSound's defaults, so the header declares one
// channel count while the frames change theirs midway.
StoredSound mp3TurningMono(int stereoFrames, int monoFrames) {
    StoredSound sound;
    for (int i = 0; i < stereoFrames + monoFrames; ++i) {
        sound.packets.push_back(silentMp3Frame(i < stereoFrames));
    }
    return sound;
}

StoredSound silentPcm(int sampleRate, int channels, int packets, int samplesPerPacket) {
    StoredSound sound;
    sound.codec = StoredSound::Codec::PcmS16;
    sound.sampleRate = sampleRate;
    sound.channels = channels;
    sound.samplesPerPacket = samplesPerPacket;
    // Two bytes a sample and channel: 1024 stereo samples take 4096 bytes. Zero is silence in
    // signed 16-bit sound.
    sound.packets.assign(std::size_t(packets),
                         QByteArray(qsizetype(samplesPerPacket) * channels * 2, '\0'));
    return sound;
}

// Copies the source's last key picture, without coding it anew, into a new file as often as asked,
// ten a second. The container declares the given size, which may differ from the one in the
// picture's own headers.
bool rewrapLastKeyPicture(const QString& source, const QString& path, const char* container,
                          int copies, QSize declared) {
    AVFormatContext* input = nullptr;
    const QByteArray sourceName = QFile::encodeName(source);
    if (avformat_open_input(&input, sourceName.constData(), nullptr, nullptr) < 0) {
        return false;
    }
    QByteArray picture;
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (packet->flags & AV_PKT_FLAG_KEY)) {
            // A real copy of the bytes, since the packet's data is released at the end of the
            // round. Each key picture replaces the one before, so the last remains.
            picture = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
            codec = stream->codecpar->codec_id;
        }
        av_packet_unref(packet);
    }
    avformat_close_input(&input);
    EncodeState state;
    const QByteArray file = QFile::encodeName(path);
    AVStream* stream = nullptr;
    // Stops at the first failure, including a source without a key picture. The container may then
    // still be null, which the state's destructor allows for.
    bool written =
        !picture.isEmpty() &&
        avformat_alloc_output_context2(&state.format, nullptr, container, file.constData()) >= 0 &&
        (stream = avformat_new_stream(state.format, nullptr)) != nullptr;
    if (written) {
        AVCodecParameters* parameters = stream->codecpar;
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = codec;
        parameters->width = declared.width();
        parameters->height = declared.height();
        // The picture's own parameter sets (what comes before its first slice) are the stream's
        // header, so the header tells the picture's true size.
        const QByteArray sets = picture.left(h264FirstSliceAt(picture));
        // Allocated with FFmpeg's allocator because the stream frees it. The zeroed padding is
        // needed since readers may run past the end of the data.
        parameters->extradata = static_cast<uint8_t*>(
            av_mallocz(std::size_t(sets.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(sets.begin(), sets.end(), parameters->extradata);
        parameters->extradata_size = int(sets.size());
        stream->time_base = AVRational{1, 1000};
        written = avio_open(&state.format->pb, file.constData(), AVIO_FLAG_WRITE) >= 0 &&
                  avformat_write_header(state.format, nullptr) >= 0;
    }
    for (int i = 0; written && i < copies; ++i) {
        written = av_new_packet(packet, int(picture.size())) >= 0;
        if (written) {
            std::copy(picture.begin(), picture.end(), packet->data);
            // Uses the stream's time base as it is after the header was written. If it is still
            // 1/1000, copy 3 starts at 300.
            packet->pts = packet->dts = av_rescale_q(i, AVRational{1, 10}, stream->time_base);
            packet->duration = av_rescale_q(1, AVRational{1, 10}, stream->time_base);
            packet->flags = AV_PKT_FLAG_KEY;
            packet->stream_index = stream->index;
            written = av_interleaved_write_frame(state.format, packet) >= 0;
        }
    }
    av_packet_free(&packet);
    return written && av_write_trailer(state.format) >= 0;
}

// An empty cover leaves out the tag altogether. The 40 frames of 1152 samples last about 1.04 s.
QByteArray mp3File(const QByteArray& cover) {
    QByteArray bytes;
    if (!cover.isEmpty()) {
        QByteArray picture;
        picture.append('\0'); // Latin-1 texts
        // The 11 bytes include the zero that ends the type's text.
        picture.append(QByteArray("image/jpeg\0", 11));
        picture.append('\x03'); // front cover
        picture.append('\0');   // no description
        picture.append(cover);
        QByteArray frame("APIC");
        // The size leaves out the frame's own header and, in this tag version, is a plain 32-bit
        // number, unlike the tag's size below.
        appendBigEndian(frame, quint32(picture.size()), 4);
        frame.append("\0\0", 2);
        frame.append(picture);
        bytes.append(QByteArray("ID3\x03\x00\x00", 6));
        const quint32 size = quint32(frame.size());
        // The tag size is written seven bits a byte.
        for (int shift = 21; shift >= 0; shift -= 7) {
            // For 1000 the four bytes are 00 00 07 68: 7 * 128 + 104. The top bit of each byte
            // stays clear, so the size can't be mistaken for the start of an MP3 frame.
            bytes.append(char((size >> shift) & 0x7F));
        }
        bytes.append(frame);
    }
    for (int i = 0; i < 40; ++i) {
        bytes.append(silentMp3Frame(true));
    }
    return bytes;
}

// Gives a PNG whose header claims the given size while its data still holds a single pixel. The
// header's checksum is made to match, so a reader can't refuse the file on that ground.
QByteArray lyingPng(QSize size) {
    const auto pngCrc = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit) {
                // The subtraction gives all ones when the lowest bit is set and zero otherwise, so
                // the polynomial is applied only in the first case.
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    };
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    // Width and height sit right after the signature, the chunk length and "IHDR"; the chunk's
    // CRC follows its 13 bytes of data.
    auto put = [&](int offset, quint32 value) {
        for (int i = 0; i < 4; ++i) {
            png[offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
        }
    };
    put(16, quint32(size.width()));
    put(20, quint32(size.height()));
    // Has to come after both sizes are in place. The checksum covers the 4 bytes of "IHDR" and the
    // 13 of data, from 12 to 28, but not the length before them.
    put(29, pngCrc(png.mid(12, 17)));
    return png;
}

// Replaces a file that is already there. Fewer bytes written than given counts as a failure.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace orvane::test
