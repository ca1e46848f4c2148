/*
 * Checks the audio core without a sound card: which sources are offered and how an id picks one,
 * how captured bytes become fixed PCM frames, and how a sound server is looked up late. Captured
 * sound goes through a pipeline that converts any input format to 16 kHz mono 16-bit and cuts it
 * into 640-byte frames. A generation number ties each push to the capture that was opened with it.
 * The helpers feed a pipeline in uneven pieces, decode its frames and estimate their pitch, so the
 * tests judge the sound itself and not the calls made.
 */
#include "native/vexo/audio/swr_resampler.h"
#include "native/vexo_core/audio/audio_sources.h"
#include "native/vexo_core/audio/deferred_sound_server.h"
#include "native/vexo_core/audio/pcm_pipeline.h"
#include "tests/native/vexo/audio/fake_sound_server.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using audio::AudioInput;
using audio::AudioServerView;
using audio::AudioSourceCatalog;
using audio::AudioSourceSelection;
using audio::SampleFormat;
using audio::SampleSpec;
using Kind = AudioSourceSelection::Kind;

TEST(AudioSourceCatalog, ListsMicrophonesInServerOrderThenPlaybackWhenReady) {
    // No inputs but a monitor name: playback is offered on the strength of the monitor alone, and
    // its wire id is "playback", not the monitor's own name.
    const AudioServerView none{{}, QStringLiteral("out.monitor")};
    const auto onlyPlayback = AudioSourceCatalog::sources(none);
    ASSERT_EQ(onlyPlayback.size(), 1U);
    EXPECT_EQ(onlyPlayback[0].wire(), (vexo::ValueMap{{QStringLiteral("id"), "playback"},
                                                      {QStringLiteral("label"), "Device playback"},
                                                      {QStringLiteral("kind"), "playback"}}));

    EXPECT_TRUE(AudioSourceCatalog::sources(AudioServerView{}).empty());

    // "b" stands before "a" in id and "Second" before "First" in label, so sorting by either would
    // fail the test. The empty monitor keeps playback out of the list.
    const AudioServerView two{{{"b", "Second"}, {"a", "First"}}, {}};
    const auto microphones = AudioSourceCatalog::sources(two);
    ASSERT_EQ(microphones.size(), 2U);
    EXPECT_EQ(microphones[0].wire(), (vexo::ValueMap{{QStringLiteral("id"), "b"},
                                                     {QStringLiteral("label"), "Second"},
                                                     {QStringLiteral("kind"), "microphone"}}));
    EXPECT_EQ(microphones[1].id, QStringLiteral("a"));
}

TEST(AudioSourceCatalog, TheServerViewLeavesOutMonitorsAndSourcesWithoutChannels) {
    audio::ServerSnapshot snapshot;
    snapshot.reachable = true;
    // The number is the channel count and the flag marks a monitor. Of the four, "out.monitor"
    // falls out by its flag and "dead" by its zero channels; "mic" and "line" stay in this order.
    snapshot.sources = {{"out.monitor", "Monitor of Out", 2, true},
                        {"mic", "Microphone", 1, false},
                        {"dead", "No channels", 0, false},
                        {"line", "Line in", 2, false}};
    snapshot.defaultSinkMonitor = QStringLiteral("out.monitor");
    const AudioServerView view = audio::viewOf(snapshot);
    EXPECT_EQ(view.inputs, (std::vector<AudioInput>{{"mic", "Microphone"}, {"line", "Line in"}}));
    EXPECT_EQ(view.playbackMonitor, QStringLiteral("out.monitor"));
    EXPECT_FALSE(audio::viewOf(audio::ServerSnapshot{}).playbackReady());
}

TEST(AudioSourceCatalog, ResolvesIds) {
    const AudioServerView ready{{{"mic", "One"},
                                 {"playback", "A mic named playback"},
                                 {"twin", "First twin"},
                                 {"twin", "Second twin"}},
                                QStringLiteral("out.monitor")};
    // Differs from `ready` in the monitor name only, so the "playback" cases turn on that one
    // field.
    AudioServerView notReady = ready;
    notReady.playbackMonitor.clear();
    struct Case {
        const char* name;
        std::optional<QString> id;
        AudioServerView view;
        AudioSourceSelection expected;
        // How often the selection may ask for the server view: not at all without an id, once for
        // any id given here.
        int looks;
    };
    // "playback" is reserved: even with a microphone of that name listed, it resolves to the
    // monitor or to Unknown. An empty id is still an id, so it ends as Unknown and not as the
    // default input.
    const std::vector<Case> cases = {
        {"no id is the default input, unlisted", std::nullopt, ready, {Kind::DefaultInput, {}}, 0},
        {"a microphone by name", QStringLiteral("mic"), ready, {Kind::Microphone, "mic"}, 1},
        {"playback when ready",
         QStringLiteral("playback"),
         ready,
         {Kind::Playback, "out.monitor"},
         1},
        {"playback when not ready is never the mic of that name",
         QStringLiteral("playback"),
         notReady,
         {Kind::Unknown, {}},
         1},
        {"the empty id", QString(""), ready, {Kind::Unknown, {}}, 1},
        {"a duplicate id takes the first",
         QStringLiteral("twin"),
         ready,
         {Kind::Microphone, "twin"},
         1},
        {"a gone microphone", QStringLiteral("unplugged"), ready, {Kind::Unknown, {}}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        int looks = 0;
        // The view is passed as a callable so that the default input can be chosen without asking
        // the server; the counter proves it.
        const auto selection = AudioSourceCatalog::selection(test.id, [&] {
            ++looks;
            return test.view;
        });
        EXPECT_EQ(selection, test.expected);
        EXPECT_EQ(looks, test.looks);
    }
}

// The frames a pipeline makes of `bytes`, fed in uneven pieces.
std::vector<std::vector<std::byte>> framesOf(audio::CapturePipeline& pipeline,
                                             std::uint64_t generation, const SampleSpec& spec,
                                             const std::vector<std::byte>& bytes) {
    std::vector<std::vector<std::byte>> frames;
    const std::size_t frame = std::size_t(spec.bytesPerFrame());
    // Counted in sample frames, not bytes, and scaled by the frame size below, so a push never
    // splits a sample. In 16-bit mono the first piece is 441 * 2 = 882 bytes. The sizes don't
    // divide evenly into output frames, which forces the pipeline to carry remainders.
    const std::size_t pieces[] = {441, 1000, 37, 2048, 5, 320};
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        // The last piece is cut to what is left, so `at` lands exactly on the end. Empty input
        // makes no push at all.
        const std::size_t take = std::min(pieces[i % std::size(pieces)] * frame, bytes.size() - at);
        pipeline.push(generation, bytes.data() + at, take, [&](std::span<const std::byte> out) {
            frames.emplace_back(out.begin(), out.end());
        });
        at += take;
    }
    return frames;
}

std::vector<std::int16_t> samplesOf(const std::vector<std::vector<std::byte>>& frames) {
    std::vector<std::int16_t> samples;
    for (const auto& frame : frames) {
        // Steps by whole samples; an odd last byte would be dropped. The bytes fe ff become
        // 0xfffe, which is -2 as a signed sample.
        for (std::size_t i = 0; i + 1 < frame.size(); i += 2) {
            samples.push_back(
                std::int16_t(std::uint16_t(std::to_integer<unsigned>(frame[i]) |
                                           (std::to_integer<unsigned>(frame[i + 1]) << 8))));
        }
    }
    return samples;
}

// Rising zero crossings per second of 16 kHz samples, past the resampler's first moments.
double pitchOf(const std::vector<std::int16_t>& samples) {
    int rising = 0;
    // 800 samples are 50 ms at 16 kHz. The input must be longer than this, as the rate is divided
    // by what remains.
    const std::size_t from = 800;
    for (std::size_t i = from + 1; i < samples.size(); ++i) {
        rising += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    }
    // With 98 frames there are 31360 samples, of which 30560, or 1.91 s, are counted. A 440 Hz
    // tone crosses about 840 times there, and one crossing more or less shifts the result by about
    // 0.5 Hz.
    return rising * 16000.0 / double(samples.size() - from);
}

TEST(CapturePipeline, MakesExact640ByteFramesOfTheToneFromAnyFormat) {
    struct Case {
        const char* name;
        SampleSpec spec;
        double minPeak;
        double maxPeak;
    };
    // The peaks are fractions of full scale. They catch a wrong sample width or gain, which the
    // pitch alone would not show.
    const std::vector<Case> cases = {
        {"44.1 kHz stereo s16", {SampleFormat::S16, 44100, 2}, 0.3, 0.75},
        {"48 kHz mono float", {SampleFormat::Float32, 48000, 1}, 0.47, 0.53},
        // Channel 0 alone: the other channels are louder, at other pitches.
        {"4 channels s32", {SampleFormat::S32, 48000, 4}, 0.47, 0.53},
        {"22.05 kHz mono u8", {SampleFormat::U8, 22050, 1}, 0.45, 0.55},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        audio::CapturePipeline pipeline(makeSwrResampler);
        // The capture before in the same format leaves its resampler, reset, to this one.
        ASSERT_TRUE(pipeline.open(0, test.spec));
        // Generation 1 is the one pushed below; samples sent under 0 would no longer belong to the
        // open capture.
        ASSERT_TRUE(pipeline.open(1, test.spec));
        const std::size_t seconds = 2;
        const auto frames = framesOf(pipeline, 1, test.spec,
                                     test::synthetic(test.spec, test.spec.rate * seconds, 440));
        // 640 bytes are 320 samples of two bytes, or 20 ms at 16 kHz.
        for (const auto& frame : frames) {
            ASSERT_EQ(frame.size(), 640U);
        }
        // Two seconds are 100 frames, less what the resampler still holds.
        EXPECT_GE(frames.size(), 98U);
        EXPECT_LE(frames.size(), 100U);
        const auto samples = samplesOf(frames);
        EXPECT_NEAR(pitchOf(samples), 440, 5);
        const auto peak = *std::max_element(samples.begin() + 800, samples.end());
        EXPECT_GE(peak / 32768.0, test.minPeak);
        EXPECT_LE(peak / 32768.0, test.maxPeak);
    }
}

TEST(CapturePipeline, CarriesSamplesToTheNextBufferButNeverAcrossAStop) {
    // Already the output format, so sample counts going in and coming out can be compared one to
    // one.
    const SampleSpec direct{SampleFormat::S16, 16000, 1};
    const auto constant = [](std::int16_t value, std::size_t count) {
        std::vector<std::byte> bytes(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(bytes.data() + 2 * i, &value, 2);
        }
        return bytes;
    };
    audio::CapturePipeline pipeline(makeSwrResampler);
    std::vector<std::vector<std::int16_t>> frames;
    const auto collect = [&](std::span<const std::byte> frame) {
        frames.push_back(samplesOf({{frame.begin(), frame.end()}}));
    };
    ASSERT_TRUE(pipeline.open(1, direct));
    const auto first = constant(1000, 500);
    // 500 samples give one frame of 320 and leave 180 waiting.
    pipeline.push(1, first.data(), first.size(), collect);
    ASSERT_EQ(frames.size(), 1U);

    // A new capture in the same format: the 180 carried samples of the first are gone.
    ASSERT_TRUE(pipeline.open(2, direct));
    // Pushed under the closed generation 1. Were it accepted, its 400 samples would be enough for
    // a frame of sevens.
    const auto stale = constant(7, 400);
    pipeline.push(1, stale.data(), stale.size(), collect);
    // 300 samples are 20 short of a frame. With the old 180 still carried there would be 480 and a
    // second frame, so the unchanged count shows that both the remainder and the stale push were
    // dropped.
    const auto second = constant(-2000, 300);
    pipeline.push(2, second.data(), second.size(), collect);
    ASSERT_EQ(frames.size(), 1U);
    // Brings the second capture to 340 samples: one frame, with 20 left over.
    const auto more = constant(-2000, 40);
    pipeline.push(2, more.data(), more.size(), collect);
    ASSERT_EQ(frames.size(), 2U);
    // At one rate the resampler's filter starts at the first sample; the frame is all new sound.
    EXPECT_EQ(std::count(frames[1].begin(), frames[1].end(), std::int16_t(-2000)), 320);
}

TEST(CapturePipeline, RefusesFormatsItCannotConvert) {
    audio::CapturePipeline pipeline(makeSwrResampler);
    // A rate or channel count of zero must be refused by open() itself, before any sample arrives.
    // The last open shows that a refusal leaves the pipeline usable.
    EXPECT_FALSE(pipeline.open(1, {SampleFormat::S16, 0, 2}));
    EXPECT_FALSE(pipeline.open(1, {SampleFormat::S16, 48000, 0}));
    EXPECT_TRUE(pipeline.open(2, {SampleFormat::S16, 48000, 2}));
}

TEST(PcmFramer, WritesSamplesLittleEndian) {
    audio::PcmFramer framer;
    // Ten samples more than a frame holds: they stay in the framer, and exactly one frame comes
    // out.
    std::vector<std::int16_t> samples(330, 0);
    samples[0] = 0x1234;
    // Sample 319 is the last of the frame and fills bytes 638 and 639. As -2 is 0xfffe, the low
    // byte fe comes first.
    samples[319] = -2;
    std::vector<std::vector<std::byte>> frames;
    framer.push(samples, [&](std::span<const std::byte> frame) {
        frames.emplace_back(frame.begin(), frame.end());
    });
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0][0], std::byte{0x34});
    EXPECT_EQ(frames[0][1], std::byte{0x12});
    EXPECT_EQ(frames[0][638], std::byte{0xfe});
    EXPECT_EQ(frames[0][639], std::byte{0xff});
}

// The deferred server finds the real one on the first question, once, and forwards to it;
// without one it answers as an unreachable server in each of its three ways.
TEST(DeferredSoundServer, FindsTheRealServerOnTheFirstQuestionOnly) {
    // Shared with the deferred server, so the test can still read the fake's counters after the
    // calls.
    auto real = std::make_shared<test::FakeSoundServer>();
    real->state = test::FakeSoundServer::usual();
    int finds = 0;
    audio::DeferredSoundServer deferred([&](QString&) -> std::shared_ptr<audio::SoundServer> {
        ++finds;
        return real;
    });
    // Construction alone must not look for the server; the lookup waits for the snapshot below.
    EXPECT_EQ(finds, 0);
    EXPECT_EQ(deferred.snapshot().sources.size(), 2U);
    const auto capture = deferred.capture({}, {});
    QString error;
    const auto playback = deferred.play({}, error);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(real->snapshots, 1);
    EXPECT_EQ(real->captures.size(), 1U);
    EXPECT_EQ(real->playbacks.size(), 1U);
    EXPECT_TRUE(capture && playback);
}

TEST(DeferredSoundServer, WithoutARealServerEveryAnswerSaysWhy) {
    const QString why = QStringLiteral("libOrvaneSound.so: cannot open shared object file");
    int finds = 0;
    // The finder reports failure by returning null and filling `error`; that text has to reach the
    // caller through all three calls.
    audio::DeferredSoundServer deferred([&](QString& error) -> std::shared_ptr<audio::SoundServer> {
        ++finds;
        error = why;
        return nullptr;
    });
    const audio::ServerSnapshot snapshot = deferred.snapshot();
    EXPECT_FALSE(snapshot.reachable);
    EXPECT_EQ(snapshot.error, why);
    EXPECT_TRUE(snapshot.sources.empty());

    std::optional<audio::StreamFailure> failure;
    audio::CaptureCallbacks callbacks;
    callbacks.failed = [&](const audio::StreamFailure& failed) { failure = failed; };
    // A handle comes back even on failure, and the reason goes to the callback. It has to be
    // called before capture() returns, since nothing runs in between.
    EXPECT_TRUE(deferred.capture({}, std::move(callbacks)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, why);
    // An absent server must not be mistaken for a source that has gone.
    EXPECT_FALSE(failure->noSuchSource);

    // Playback has no failure callback here: it returns nothing and writes the reason to `error`.
    QString error;
    EXPECT_FALSE(deferred.play({}, error));
    EXPECT_EQ(error, why);
    EXPECT_EQ(finds, 1) << "a missing module is looked for once";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
