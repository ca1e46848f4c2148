// Frames of decoded sound with arbitrary parameters (sample format, rate, channels and their
// order, sample count, timestamp), one after another, through the player's sound converter at
// 1× and at another speed, and through the exporter's sound path into an MP4 muxer (writing to
// /dev/null). Whatever the frames say, nothing crashes or reads past a buffer, and no frame makes
// more than a second of sound at 1× (the bound on what one frame may cost).

#include "native/vexo/media_toolkit/av_holders.h"
#include "native/vexo/media_toolkit/sound_converter.h"
#include "native/vexo/video_export/export_muxer.h"
#include "native/vexo/video_export/export_sound_reencoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The input read front to back; bytes past its end read as zero.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    bool done() const { return _at >= _size; }
    std::uint64_t take(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | (_at < _size ? _data[_at] : 0);
            ++_at;
        }
        return value;
    }
    // Fills `bytes` with the input over and over from its start.
    void pattern(std::uint8_t* bytes, std::size_t count) const {
        if (_size == 0) {
            std::memset(bytes, 0, count);
            return;
        }
        for (std::size_t at = 0; at < count; at += _size) {
            std::memcpy(bytes + at, _data, std::min(_size, count - at));
        }
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

// The next frame the input describes, its buffers made to match; false when its parameters
// cannot have buffers (no decoder makes such a frame).
bool nextFrame(Reader& input, AVFrame* frame) {
    av_frame_unref(frame);
    frame->format = int(input.take(1) % AV_SAMPLE_FMT_NB);
    const int channels = 1 + int(input.take(1) % 11);
    if (input.take(1) % 2 == 0) {
        av_channel_layout_default(&frame->ch_layout, channels);
    } else {
        frame->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        frame->ch_layout.nb_channels = channels;
    }
    frame->sample_rate = int(std::int32_t(std::uint32_t(input.take(4))));
    // Up to a third of a second at 48 kHz, enough to pass a second at the lowest rates.
    frame->nb_samples = int(input.take(2) % 16384);
    const std::uint64_t pts = input.take(8);
    frame->pts = pts % 7 == 0 ? AV_NOPTS_VALUE : std::int64_t(pts);
    if (av_frame_get_buffer(frame, 0) < 0) {
        return false;
    }
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane) {
        input.pattern(frame->buf[plane]->data, frame->buf[plane]->size);
    }
    for (int plane = 0; plane < frame->nb_extended_buf; ++plane) {
        input.pattern(frame->extended_buf[plane]->data, frame->extended_buf[plane]->size);
    }
    return true;
}

// The exporter's sound path as an export sets it up: a stream of the source, the kept range and
// an MP4 muxer writing (to /dev/null: what is written is not checked).
class ExportSoundPath {
public:
    ExportSoundPath() {
        _source = avformat_alloc_context();
        AVStream* in = avformat_new_stream(_source, nullptr);
        in->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        in->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        in->codecpar->sample_rate = 48000;
        av_channel_layout_default(&in->codecpar->ch_layout, 2);
        in->time_base = AVRational{1, 48000};
        in->start_time = 0;
        _ready = _muxer.open(QStringLiteral("/dev/null"), "mp4") &&
                 !_sound.open(_muxer, in, orvane::KeptRange{250, 2250}) && _muxer.start() >= 0;
    }
    ~ExportSoundPath() {
        if (_ready) {
            _sound.finish(_muxer);
            _muxer.finish();
        }
        avformat_free_context(_source);
    }

    void take(const AVFrame* frame) {
        if (_ready && _sound.takeFrame(_muxer, frame) < 0) {
            _ready = false;
        }
    }

private:
    AVFormatContext* _source = nullptr;
    orvane::ExportMuxer _muxer;
    orvane::SoundReencoder _sound;
    bool _ready = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader input(data, size);
    orvane::SoundConverter plain;
    orvane::SoundConverter stretched;
    const double rate = 0.25 + double(input.take(1) % 16) / 4.0;
    stretched.setRate(rate);
    ExportSoundPath exported;
    const orvane::FrameHolder frame;
    constexpr std::size_t kSecond =
        std::size_t{orvane::SoundConverter::kSampleRate} * orvane::SoundConverter::kChannels;
    for (int frames = 0; frames < 64 && !input.done(); ++frames) {
        if (!nextFrame(input, frame.frame)) {
            continue;
        }
        std::vector<std::int16_t> out;
        plain.convert(frame.frame, out);
        require(out.size() <= kSecond);
        out.clear();
        stretched.convert(frame.frame, out);
        // The tempo filter stretches the second a frame may make, and lets go of what it held.
        require(double(out.size()) <= double(kSecond) * (1.0 / rate + 1.0));
        exported.take(frame.frame);
    }
    return 0;
}
