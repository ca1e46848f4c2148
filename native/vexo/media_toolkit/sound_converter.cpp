/*
 * Turns decoded sound frames into interleaved 16-bit stereo samples at one fixed rate, played
 * faster or slower without changing pitch. Each frame goes through the resampler first; at rate
 * 1.0 its samples are appended to the output directly, otherwise they pass through a filter graph
 * of atempo stages. That graph is built on the first frame that needs it and thrown away when the
 * rate changes or the converter is reset.
 */
#include "native/vexo/media_toolkit/sound_converter.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace orvane {

SoundConverter::SoundConverter()
    : _resampler(AV_SAMPLE_FMT_S16, kSampleRate)
    , _staging(av_frame_alloc())
    , _tempoFrame(av_frame_alloc()) {}

SoundConverter::~SoundConverter() {
    closeTempo();
    av_frame_free(&_staging);
    av_frame_free(&_tempoFrame);
}

// The graph owns its filters, so both end pointers dangle once it is freed and are cleared with
// it. A null _graph is what makes ensureTempo build anew.
void SoundConverter::closeTempo() {
    avfilter_graph_free(&_graph);
    _tempoIn = nullptr;
    _tempoOut = nullptr;
}

bool SoundConverter::ensureTempo() {
    if (_graph) {
        return true;
    }
    _graph = avfilter_graph_alloc();
    if (!_graph) {
        return false;
    }
    // These values must match kSampleRate and the frames stretch() fills; the time base of one
    // sample lets pts be a plain sample count.
    const QByteArray source = QByteArrayLiteral("time_base=1/48000:sample_rate=48000:"
                                                "sample_fmt=s16:channel_layout=stereo");
    if (avfilter_graph_create_filter(&_tempoIn, avfilter_get_by_name("abuffer"), "in",
                                     source.constData(), nullptr, _graph) < 0 ||
        avfilter_graph_create_filter(&_tempoOut, avfilter_get_by_name("abuffersink"), "out",
                                     nullptr, nullptr, _graph) < 0) {
        closeTempo();
        return false;
    }
    // One atempo stage takes 0.5 to 2; slower or faster rates chain two.
    std::vector<double> stages;
    // Rate 3.0 gives stages 2.0 and 1.5, 4.0 gives 2.0 twice, and 0.25 gives 0.5 twice; the
    // product is the rate.
    double rest = _rate;
    while (rest > 2.0) {
        stages.push_back(2.0);
        rest /= 2.0;
    }
    while (rest < 0.5) {
        stages.push_back(0.5);
        rest /= 0.5;
    }
    stages.push_back(rest);
    AVFilterContext* previous = _tempoIn;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        AVFilterContext* stage = nullptr;
        const QByteArray name = "tempo" + QByteArray::number(int(i));
        const QByteArray tempo = "tempo=" + QByteArray::number(stages[i], 'f', 6);
        if (avfilter_graph_create_filter(&stage, avfilter_get_by_name("atempo"), name.constData(),
                                         tempo.constData(), nullptr, _graph) < 0 ||
            avfilter_link(previous, 0, stage, 0) < 0) {
            closeTempo();
            return false;
        }
        previous = stage;
    }
    if (avfilter_link(previous, 0, _tempoOut, 0) < 0 ||
        avfilter_graph_config(_graph, nullptr) < 0) {
        closeTempo();
        return false;
    }
    // A new graph has seen no samples, so its clock starts over.
    _tempoPts = 0;
    return true;
}

void SoundConverter::setRate(double rate) {
    const double clamped = std::clamp(rate, 0.25, 4.0);
    if (clamped != _rate) {
        _rate = clamped;
        // The stages are fixed when the graph is built, so a new rate needs a new one; samples
        // still held in the old graph are dropped.
        closeTempo();
    }
}

void SoundConverter::reset() {
    closeTempo();
    _resampler.reset();
}

bool SoundConverter::convert(const AVFrame* frame, std::vector<std::int16_t>& out) {
    const int produced = _resampler.convert(frame);
    if (produced < 0) {
        return false;
    }
    const auto* samples = reinterpret_cast<const std::int16_t*>(_resampler.planes()[0]);
    if (_rate == 1.0) {
        out.insert(out.end(), samples, samples + std::size_t(produced) * kChannels);
        return true;
    }
    // No samples from the resampler is not an error: the graph exists then, so this returns true,
    // and false only when building it failed.
    if (!ensureTempo() || produced == 0) {
        return _graph != nullptr;
    }
    return stretch(samples, produced, out);
}

bool SoundConverter::stretch(const std::int16_t* samples, int count,
                             std::vector<std::int16_t>& out) {
    av_frame_unref(_staging);
    _staging->format = AV_SAMPLE_FMT_S16;
    _staging->sample_rate = kSampleRate;
    _staging->nb_samples = count;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&_staging->ch_layout, &stereo) < 0 ||
        av_frame_get_buffer(_staging, 0) < 0) {
        return false;
    }
    std::memcpy(_staging->data[0], samples, std::size_t(count) * kChannels * sizeof(std::int16_t));
    // Counts input samples, not stretched ones: after a first chunk of 1024, the next starts at
    // 1024.
    _staging->pts = _tempoPts;
    _tempoPts += count;
    if (av_buffersrc_add_frame(_tempoIn, _staging) < 0) {
        return false;
    }
    // One chunk may yield no frame or several, as atempo holds samples back until it has enough,
    // so the sink is emptied each time.
    while (av_buffersink_get_frame(_tempoOut, _tempoFrame) >= 0) {
        const auto* stretched = reinterpret_cast<const std::int16_t*>(_tempoFrame->data[0]);
        out.insert(out.end(), stretched,
                   stretched + std::size_t(_tempoFrame->nb_samples) * kChannels);
        av_frame_unref(_tempoFrame);
    }
    return true;
}

} // namespace orvane
