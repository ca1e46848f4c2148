// The audio channels of the real hub against a real sound server: a pulseaudio daemon that each
// test starts for itself. Without pulseaudio the tests report skipped.

#include "native/vexo/x_plugin.h"
#include "tests/native/vexo/audio/audio_channel_client.h"
#include "tests/native/vexo/audio/private_pulse_server.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using vexo::Value;
using vexo::ValueMap;

// Joins the "pcm" bytes of the frame events into one run of samples. `skip` leaves out whole
// frames at the start, 20 ms each; skipping more than there are gives an empty result.
std::vector<std::int16_t> samplesOf(const std::vector<test::AudioChannelClient::Event>& frames,
                                    std::size_t skip = 0) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = skip; i < frames.size(); ++i) {
        const QByteArray pcm = vexo::bytesArg(frames[i].map, QStringLiteral("pcm")).value();
        for (qsizetype at = 0; at + 1 < pcm.size(); at += 2) {
            // Each char goes through an unsigned byte first. Where char is signed, a low byte such
            // as 0xfe would otherwise extend its sign over the high byte.
            samples.push_back(std::int16_t(
                std::uint16_t(std::uint8_t(pcm[at]) | (std::uint8_t(pcm[at + 1]) << 8))));
        }
    }
    return samples;
}

// The strongest pitch of 16 kHz samples between 100 Hz and 2 kHz, in steps of 2 Hz.
double strongestPitch(const std::vector<std::int16_t>& samples) {
    // Runs the Goertzel recurrence once per candidate pitch, which yields the power at that one
    // frequency without a full Fourier transform. That is 951 passes over all samples, so long
    // takes cost time.
    double best = 0;
    double bestPower = -1;
    for (double hz = 100; hz <= 2000; hz += 2) {
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / 16000);
        double previous = 0;
        double older = 0;
        for (const std::int16_t sample : samples) {
            // A resonator tuned to `hz`: its two last values grow when the samples swing at that
            // pitch and stay small otherwise. At 440 Hz the coefficient is about 1.970.
            const double next = sample + coefficient * previous - older;
            older = previous;
            previous = next;
        }
        const double power = previous * previous + older * older - coefficient * previous * older;
        // Starting from -1 lets the first candidate win even with zero power, so silence or no
        // samples gives 100. A tie keeps the lower pitch.
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

// 16 kHz mono s16le of a sine.
QByteArray tone(double hz, int samples, double level = 0.5) {
    QByteArray bytes;
    bytes.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // At the default level the peak is about 16384, half of full scale. A level above 1 would
        // leave the 16-bit range.
        const auto value = std::int16_t(
            std::lround(level * 32767 * std::sin(2 * std::numbers::pi * hz * i / 16000)));
        // Low byte first, whatever the host's byte order, to match what samplesOf() reads back.
        bytes.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    return bytes;
}

// A 16 kHz mono 16-bit WAV file of the frames' samples.
void writeWav(const QString& path, const std::vector<std::int16_t>& samples) {
    QByteArray bytes;
    // Writes the low byte first, as WAV requires, independent of the host.
    const auto put32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(char((value >> shift) & 0xff));
        }
    };
    const auto put16 = [&](std::uint16_t value) {
        bytes.append(char(value & 0xff)).append(char(value >> 8));
    };
    const auto data = std::uint32_t(samples.size() * 2);
    bytes.append("RIFF");
    // The size field counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of
    // the data header make 36, plus the samples. 150 frames are 96000 bytes, so the field holds
    // 96036.
    put32(36 + data);
    bytes.append("WAVEfmt ");
    // Length of the format chunk's body, the six fields that follow.
    put32(16);
    put16(1);     // PCM
    put16(1);     // mono
    put32(16000); // samples per second
    put32(32000); // bytes per second
    put16(2);     // bytes per frame
    put16(16);    // bits per sample
    bytes.append("data");
    put32(data);
    for (const std::int16_t sample : samples) {
        put16(std::uint16_t(sample));
    }
    QFile file(path);
    // A fatal assertion leaves only this helper; the test that called it goes on, marked as
    // failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs the hub and both audio clients in one process, joined by a messenger pair, while the sound
// goes through a daemon of the test's own. Tests use `capture` for recording and `sink` for
// playback, and check the events each has received.
class PulseAudioChannels : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so the bodies can take a
        // running server for granted.
        if (!test::PrivatePulseServer::installed()) {
            GTEST_SKIP() << "pulseaudio is not installed";
        }
        if (const auto failure = server.start()) {
            GTEST_SKIP() << "no private pulseaudio: " << failure->toStdString();
        }
        PluginRegistrar registrar(messengers.host());
        // The hub takes its channels before the clients subscribe to the event streams.
        hub.registerWith(registrar);
        capture.listen();
        sink.listen();
    }

    // Waits for the capture to have sent `count` frames.
    bool framesReach(std::size_t count, std::chrono::milliseconds limit = 5s) {
        // Each look copies all frame events so far, which is fine for the few hundred that a test
        // gathers. The default limit of 5 s covers 250 frames of real time.
        return tovik::test::waitUntil(
            [&] { return capture.ofType(QStringLiteral("frame")).size() >= count; }, limit);
    }

    // Declared first and so destroyed last: the clients go before the hub, and the hub before the
    // messengers and the server it talks to.
    test::PrivatePulseServer server;
    vexo::MessengerPair messengers;
    // Secrets stay in memory, with a fresh state for each backend made, so the hub needs no system
    // keyring here.
    XPlugin hub{{[] {
        return std::make_unique<test::MemorySecretBackend>(
            std::make_shared<test::MemorySecretBackend::State>());
    }}};
    test::AudioChannelClient capture{messengers.app(), QStringLiteral("vexo/audio_capture")};
    test::AudioChannelClient sink{messengers.app(), QStringLiteral("vexo/audio_sink")};
};

TEST_F(PulseAudioChannels, ListsTheSineSourceAndDevicePlayback) {
    const auto listed = capture.call(QStringLiteral("sources"));
    ASSERT_TRUE(listed.value);
    const auto* list = vexo::toList(*listed.value);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2U) << vexo::describe(*listed.value).toStdString();
    // The label of the sine source is not checked, only its id and kind. Playback is compared
    // whole, and has to come after the microphone.
    EXPECT_EQ(vexo::stringArg((*list)[0], QStringLiteral("id")), QStringLiteral("sine"));
    EXPECT_EQ(vexo::stringArg((*list)[0], QStringLiteral("kind")), QStringLiteral("microphone"));
    EXPECT_EQ((*list)[1], Value(ValueMap{{QStringLiteral("id"), "playback"},
                                         {QStringLiteral("label"), "Device playback"},
                                         {QStringLiteral("kind"), "playback"}}));
}

TEST_F(PulseAudioChannels, RecordsTheSineSourceIn640ByteFramesAt440Hz) {
    // Uses send() and a timed wait, because a real server may answer later than the 20 event
    // rounds that call() allows.
    auto started =
        capture.send(QStringLiteral("start"), ValueMap{{QStringLiteral("sourceId"), "sine"}});
    ASSERT_TRUE(tovik::test::waitUntil([&] { return started->answered; }, 5s));
    // Success is an answer holding a null value; an error leaves no value, and its message is then
    // printed.
    ASSERT_TRUE(started->value && started->value->isNull())
        << (started->error ? started->error->message.value_or(QString()).toStdString() : "");
    // With TOVIK_AUDIO_TAKE set, three seconds go to that WAV file, for a person to look at.
    const QString take = qEnvironmentVariable("TOVIK_AUDIO_TAKE");
    // 60 frames are 1.2 s and 150 are 3 s, both well inside the 5 s limit.
    ASSERT_TRUE(framesReach(take.isEmpty() ? 60 : 150));
    capture.call(QStringLiteral("stop"));
    const auto frames = capture.ofType(QStringLiteral("frame"));
    if (!take.isEmpty()) {
        writeWav(take, samplesOf(frames));
    }
    for (const auto& frame : frames) {
        ASSERT_EQ(vexo::bytesArg(frame.map, QStringLiteral("pcm"))->size(), 640);
    }
    // The first five frames, 100 ms, are left out so that the start of the stream can't blur the
    // pitch. The tolerance of 10 Hz is five steps of the search.
    EXPECT_NEAR(strongestPitch(samplesOf(frames, 5)), 440, 10);
    EXPECT_EQ(capture.states(), (std::vector<QString>{"running", "idle"}));
}

TEST_F(PulseAudioChannels, PlaysPushedPcmToDrainedWhileTheTapHearsIt) {
    // The tap starts before anything is queued, so it is already listening when the tone begins.
    auto tapping =
        capture.send(QStringLiteral("start"), ValueMap{{QStringLiteral("sourceId"), "playback"}});
    ASSERT_TRUE(tovik::test::waitUntil([&] { return tapping->answered; }, 5s));
    ASSERT_TRUE(tapping->value && tapping->value->isNull());

    // An idle null sink renders ahead in blocks of its longest latency and takes a new stream's
    // shorter one only at the next block: a first short block waits that out, so that the
    // second below is timed as a device would play it.
    sink.send(QStringLiteral("enqueue"), tone(1000, 160));
    ASSERT_TRUE(tovik::test::waitUntil(
        [&] { return !sink.ofType(QStringLiteral("drained")).empty(); }, 5s));
    // Drops the warm-up's "drained" and state events. Left in, they would end the next wait at
    // once and double the expected states.
    sink.received.clear();

    // One second of a 1 kHz tone in ten blocks.
    QElapsedTimer elapsed;
    elapsed.start();
    // 16000 samples are 32000 bytes, ten blocks of 3200 bytes or 100 ms. A 1 kHz period is 16
    // samples, so each block holds 100 whole periods and the cuts fall on zero crossings.
    const QByteArray second = tone(1000, 16000);
    for (int block = 0; block < 10; ++block) {
        auto queued = sink.send(QStringLiteral("enqueue"), second.mid(block * 3200, 3200));
        // Each block is accepted before the next is sent, so a refusal is reported at the block
        // that caused it.
        ASSERT_TRUE(tovik::test::waitUntil([&] { return queued->answered; }, 5s));
        ASSERT_TRUE(queued->value && queued->value->isNull())
            << (queued->error ? queued->error->message.value_or(QString()).toStdString() : "");
    }
    ASSERT_TRUE(tovik::test::waitUntil(
        [&] { return !sink.ofType(QStringLiteral("drained")).empty(); }, 3s));
    // The blocks last 1000 ms together. Draining earlier than 900 ms would mean that the event
    // tells of queued data and not of played sound; the upper bound limits the added latency.
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_GE(elapsed.elapsed(), 900) << "drained before the sound could have played";
    // One "playing" and one "idle" for ten blocks: the queue never ran dry between them.
    EXPECT_EQ(sink.states(), (std::vector<QString>{"playing", "idle"}));

    capture.call(QStringLiteral("stop"));
    const auto samples = samplesOf(capture.ofType(QStringLiteral("frame")));
    // 8000 is about half the tone's peak. Ten of the 16 samples in a period pass it, so a full
    // second gives around 10000, far above the 1000 asked for.
    const auto loud = std::count_if(samples.begin(), samples.end(),
                                    [](std::int16_t sample) { return std::abs(sample) > 8000; });
    EXPECT_GT(loud, 1000) << "the tap heard nothing of the tone";
    EXPECT_NEAR(strongestPitch(samples), 1000, 10);
}

// The "Corked" line of every playback stream the server has, as pactl lists them.
QStringList corkedStreams() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    // Also false when pactl can't be started. The text returned then equals no expected list, so a
    // waiting test keeps polling and shows it if it fails.
    if (!pactl.waitForFinished(5000)) {
        return {QStringLiteral("pactl did not answer")};
    }
    QStringList corked;
    for (const QString& line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n')) {
        // "Corked:" is seven characters long, so a line "Corked: yes" yields "yes". Without
        // playback streams the list is empty.
        if (line.trimmed().startsWith(QStringLiteral("Corked:"))) {
            corked << line.trimmed().mid(7).trimmed();
        }
    }
    return corked;
}

TEST_F(PulseAudioChannels, ASinkWithNothingQueuedLetsItsStreamRest) {
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        GTEST_SKIP() << "pactl is not installed";
    }
    sink.send(QStringLiteral("enqueue"), tone(1000, 1600));
    ASSERT_TRUE(tovik::test::waitUntil(
        [&] { return !sink.ofType(QStringLiteral("drained")).empty(); }, 5s));
    // The list must be exactly one "yes": a stream still running gives "no", and a closed one
    // gives an empty list. Both fail, since the stream has to be paused and kept.
    EXPECT_TRUE(tovik::test::waitUntil(
        [&] { return corkedStreams() == QStringList{QStringLiteral("yes")}; }, 5s))
        << "the stream still plays with nothing to play: "
        << corkedStreams().join(QLatin1Char(' ')).toStdString();

    // The next block plays on it again, to its end.
    sink.received.clear();
    sink.send(QStringLiteral("enqueue"), tone(1000, 1600));
    EXPECT_TRUE(tovik::test::waitUntil(
        [&] { return !sink.ofType(QStringLiteral("drained")).empty(); }, 5s));
    // Only the second block's events are left after the clear, so a resumed stream must report the
    // full cycle again.
    EXPECT_EQ(sink.states(), (std::vector<QString>{"playing", "idle"}));
}

TEST_F(PulseAudioChannels, AServerThatDiesInterruptsTheCaptureAndRefusesPlayback) {
    auto started =
        capture.send(QStringLiteral("start"), ValueMap{{QStringLiteral("sourceId"), "sine"}});
    ASSERT_TRUE(tovik::test::waitUntil([&] { return started->answered; }, 5s));
    // Five frames, 100 ms of sound, prove that the capture is really running before its server is
    // taken away.
    ASSERT_TRUE(framesReach(5));

    server.kill();
    ASSERT_TRUE(tovik::test::waitUntil([&] { return capture.states().size() >= 2; }, 5s));
    // The capture reports the loss but does not turn idle by itself; that state comes only with
    // the stop below.
    EXPECT_EQ(capture.states(),
              (std::vector<QString>{"running", "interrupted/configurationChange"}));
    capture.call(QStringLiteral("stop"));
    EXPECT_EQ(capture.states().back(), QStringLiteral("idle"));

    // No server: nothing to list, and playback fails with the server's reason.
    EXPECT_EQ(capture.call(QStringLiteral("sources")).value, Value(vexo::ValueList{}));
    const auto refused = sink.call(QStringLiteral("enqueue"), tone(1000, 160));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, QStringLiteral("start_failed"));
    EXPECT_FALSE(refused.error->message.value_or(QString()).isEmpty());
    // No source id, so this asks for the default input. Its error code differs from the one
    // playback gives for the same dead server.
    const auto again = capture.call(QStringLiteral("start"));
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->code, QStringLiteral("permission_denied"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
