/*
 * Drives the channel-call tool in-process, from argument parsing through the call itself to what
 * it prints and saves. The parsing tests hand the parser a reader callback, so "@file" arguments
 * come from memory, while the output tests write into a temporary folder. The run tests join a
 * calling end and a host end with a messenger pair, register handlers on the host end, then run
 * the tool's task to its result on the calling end. Its two output streams are caught as lists of
 * lines and checked together with the result code.
 */
#include "native/vexo/x_plugin.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/support/run_task.h"
#include "tools/channel-call/channel_call.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace channelcall {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Acts as a disk that holds nothing, so an "@name" argument fails with "cannot read name", which
// the "@missing.json" row relies on.
std::optional<QByteArray> noFiles(const QString&) {
    return std::nullopt;
}

ParsedCommandLine parse(const QStringList& arguments) {
    return parseCommandLine(arguments, noFiles);
}

// Each row must yield no options and exactly this error text, so rewording a message in the parser
// means changing it here too. A lone --listen and a lone --for share one message because either
// half is refused without the other.
TEST(ChannelCallCommandLine, RefusesWhatItCannotRun) {
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{}, "CHANNEL and METHOD are required"},
        {{"vexo/x"}, "CHANNEL and METHOD are required"},
        {{"vexo/x", "m", "{}", "extra"}, "unexpected argument extra"},
        {{"vexo/x", "m", "{nope"}, "the arguments are not JSON"},
        {{"vexo/x", "m", "@missing.json"}, "cannot read missing.json"},
        {{"vexo/x", "m", "--listen", "vexo/x/events"}, "--listen and --for go together"},
        {{"vexo/x", "m", "--for", "3s"}, "--listen and --for go together"},
        {{"vexo/x", "m", "--listen", "e", "--for", "soon"}, "--for: not a duration: soon"},
        {{"vexo/x", "m", "--pcm", "take.wav"}, "--pcm needs --listen"},
        {{"vexo/x", "m", "--save-bytes"}, "--save-bytes needs a value"},
        {{"vexo/x", "m", "--verbose"}, "unknown option --verbose"},
    };
    for (const auto& c : cases) {
        // The checks in this loop don't stop the test, so several rows can fail in one run; the
        // joined arguments tell which row a failure belongs to.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.error, QString::fromUtf8(c.error));
    }
}

TEST(ChannelCallCommandLine, ReadsEveryPart) {
    const auto parsed = parse(
        {"vexo/audio_capture", "start", R"({"sourceId": "mic", "n": 3, "x": 1.0})", "--listen",
         "vexo/audio_capture/events", "--for", "1.5s", "--pcm", "take.wav", "--save-bytes", "out"});
    // Stops the test here on failure, since the next line dereferences the optional.
    ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
    const Options& o = *parsed.options;
    EXPECT_EQ(o.channel, "vexo/audio_capture");
    EXPECT_EQ(o.method, "start");
    // Integers stay integers and a number written with a fraction stays a double, in order.
    vexo::ValueMap expected;
    expected.append(vexo::Value("sourceId"), vexo::Value("mic"));
    expected.append(vexo::Value("n"), vexo::Value(3));
    expected.append(vexo::Value("x"), vexo::Value(1.0));
    EXPECT_EQ(o.arguments, vexo::Value(expected));
    EXPECT_EQ(o.listenChannel, "vexo/audio_capture/events");
    // The fraction has to survive until the unit is applied: 1.5 s becomes 1500 ms, not 1000.
    EXPECT_EQ(o.listenFor, 1500ms);
    EXPECT_EQ(o.pcmFile, "take.wav");
    EXPECT_EQ(o.saveBytesDir, "out");

    // Leaving out the third argument sends a null value, which differs from passing "{}", an empty
    // map.
    const auto bare = parse({"vexo/x", "available"});
    ASSERT_TRUE(bare.options);
    EXPECT_TRUE(bare.options->arguments.isNull());
}

// The name after "@" goes to the reader, and the content decides the type: what parses as JSON
// becomes a value, and anything else is passed on unchanged as bytes.
TEST(ChannelCallCommandLine, AFileArgumentIsJsonOrElseBytes) {
    // The explicit length of 5 keeps the zero byte and what follows it; without it the array would
    // end after its first byte.
    const std::map<QString, QByteArray> files{
        {"args.json", R"({"allowedDisplayIds": ["7"], "w": -2})"},
        {"tone.raw", QByteArray("\x01\x00\xff\x7f{", 5)},
    };
    auto read = [&files](const QString& path) -> std::optional<QByteArray> {
        const auto found = files.find(path);
        // The explicit std::optional gives both branches a common type, which nullopt and a plain
        // QByteArray lack.
        return found == files.end() ? std::nullopt : std::optional(found->second);
    };
    const auto json = parseCommandLine({"c", "m", "@args.json"}, read);
    ASSERT_TRUE(json.options);
    EXPECT_EQ(json.options->arguments,
              vexo::Value(vexo::ValueMap{{"allowedDisplayIds", vexo::ValueList{"7"}}, {"w", -2}}));
    const auto raw = parseCommandLine({"c", "m", "@tone.raw"}, read);
    ASSERT_TRUE(raw.options);
    EXPECT_EQ(raw.options->arguments, vexo::Value(QByteArray("\x01\x00\xff\x7f{", 5)));
}

// A bare number counts as seconds and "m" means minutes, so "3" is 3000 ms and "2m" is 120000 ms.
// A negative value, an unknown unit and empty text all give nullopt rather than a zero duration.
TEST(ChannelCallCommandLine, Durations) {
    EXPECT_EQ(parseDuration("3s"), 3000ms);
    EXPECT_EQ(parseDuration("3"), 3000ms);
    EXPECT_EQ(parseDuration("250ms"), 250ms);
    EXPECT_EQ(parseDuration("0.5s"), 500ms);
    EXPECT_EQ(parseDuration("2m"), 120000ms);
    EXPECT_EQ(parseDuration("-1s"), std::nullopt);
    EXPECT_EQ(parseDuration("3h"), std::nullopt);
    EXPECT_EQ(parseDuration(""), std::nullopt);
}

// A file name is the given stem followed by the path to the value, joined with dashes: list index
// 0 and key "raw" under "answer" make answer-0-raw.bin. In the JSON the bytes are replaced by a
// short text with their size and file path.
TEST(ChannelCallOutput, TypedBytesBecomeFilesNamedByTheirPlace) {
    QTemporaryDir dir;
    // Eight bytes of PNG signature and four of text make the 12 that the placeholder text reports
    // below.
    const QByteArray png("\x89PNG\r\n\x1a\nrest", 12);
    const vexo::Value answer(vexo::ValueList{vexo::ValueMap{
        {"id", "42"}, {"thumbnailPng", png}, {"raw", QByteArray("abc")}, {"none", nullptr}}});
    // The "out" folder does not exist yet, so the first write also has to create it.
    BytesOutput bytes(dir.filePath("out"));
    const auto json = toJson(answer, bytes, QStringLiteral("answer"));
    EXPECT_FALSE(bytes.failed());
    const QString pngPath = dir.filePath("out/answer-0-thumbnailPng.png");
    EXPECT_EQ(json[0]["thumbnailPng"], QStringLiteral("<12 bytes: %1>").arg(pngPath).toStdString());
    EXPECT_EQ(json[0]["id"], "42");
    EXPECT_TRUE(json[0]["none"].is_null());
    QFile file(pngPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    EXPECT_TRUE(QFile::exists(dir.filePath("out/answer-0-raw.bin")));

    // Without a folder the bytes are only counted: the text carries the size and no path.
    BytesOutput counted{QString()};
    EXPECT_EQ(toJson(vexo::Value(png), counted, "answer"), "<12 bytes>");

    // A folder that cannot be made is reported, not ignored.
    BytesOutput blocked(dir.filePath("out/answer-0-raw.bin/inside"));
    // The parent in this path is a regular file written earlier in the test, so no folder can be
    // made beneath it. The failure shows through failed() afterwards, while toJson itself still
    // returns.
    toJson(vexo::Value(png), blocked, "answer");
    EXPECT_TRUE(blocked.failed());
}

TEST(ChannelCallOutput, WavHeaderDescribesThePcm) {
    const QByteArray pcm(640, '\x01');
    // 640 bytes of 16-bit mono are 320 samples, which is 20 ms at 16000 Hz.
    const QByteArray wav = wavFile(pcm, 16000, 1);
    ASSERT_EQ(wav.size(), 44 + 640);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    // WAV fields are little-endian whatever the host's byte order, and the offsets count from the
    // start of the file.
    auto u32 = [&wav](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    auto u16 = [&wav](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 for the rest of the header, plus
    // the samples.
    EXPECT_EQ(u32(4), 36U + 640U);
    EXPECT_EQ(u16(20), 1);      // integer PCM
    EXPECT_EQ(u16(22), 1);      // mono
    EXPECT_EQ(u32(24), 16000U); // rate
    // Rate times channels times bytes per sample: 16000 * 1 * 2.
    EXPECT_EQ(u32(28), 32000U); // bytes per second
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(40), 640U);
}

// Lines in the order the tool printed them. Answers and events go to `out`, notes and refusals to
// `err`.
struct Printed {
    QStringList out;
    QStringList err;
};

// Runs the tool to its end and returns its result code. The callbacks hold `printed` by reference,
// so it has to outlive the task; runTask returns only once the result is there.
int call(vexo::BinaryMessenger& app, Options options, Printed& printed) {
    return tovik::test::runTask(run(
        std::move(options), app, [&printed](const QString& l) { printed.out << l; },
        [&printed](const QString& l) { printed.err << l; }));
}

// The hub gets its secret storage from a factory that builds an in-memory backend with a fresh
// state, so the store starts empty and no real key store is involved.
TEST(ChannelCallRun, CallsTheRealHub) {
    vexo::MessengerPair messengers;
    orvane::XPlugin hub({[] {
        return std::make_unique<orvane::test::MemorySecretBackend>(
            std::make_shared<orvane::test::MemorySecretBackend::State>());
    }});
    orvane::PluginRegistrar registrar(messengers.host());
    hub.registerWith(registrar);

    Printed answered;
    Options read{"vexo/secure_store", "read", vexo::ValueMap{{"key", "k"}}};
    // Nothing was stored under "k", and a missing key is a normal answer: null on `out`, not an
    // error.
    EXPECT_EQ(call(messengers.app(), read, answered), kAnswered);
    EXPECT_EQ(answered.out, QStringList{"null"});

    Printed refused;
    Options noKey{"vexo/app_group", "containerPath", vexo::ValueMap{}};
    // An empty map lacks groupId, so the handler replies with an error. The tool prints that reply
    // as JSON on `out`, and only the result code tells it from a success.
    EXPECT_EQ(call(messengers.app(), noKey, refused), kErrorReply);
    ASSERT_EQ(refused.out.size(), 1);
    // Parsing both sides removes differences in white space, while ordered_json still compares the
    // order of the keys.
    EXPECT_EQ(nlohmann::ordered_json::parse(refused.out[0].toStdString()),
              nlohmann::ordered_json::parse(
                  R"({"error": {"code": "bad_args", "message": "groupId is required",
                      "details": null}})"));

    Printed missing;
    // An unknown method leaves `out` empty, so a script reading it never takes the note on `err`
    // for an answer.
    EXPECT_EQ(call(messengers.app(), {"vexo/app_group", "List", {}}, missing), kNotImplemented);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_EQ(missing.err, QStringList{"not implemented: List on vexo/app_group"});
}

TEST(ChannelCallRun, FollowsEventsAndCollectsPcmIntoAWav) {
    vexo::MessengerPair messengers;
    // A plug-in that streams three frames and a state once started.
    vexo::EventChannel events(messengers.host(), QStringLiteral("test/sound/events"));
    // Shared by both handlers: the stream handler fills it when someone listens, and the method
    // handler sends through it. The frames leave from inside "start", so the tool has to be
    // listening before it makes the call.
    auto sink = std::make_shared<vexo::EventSink>();
    events.setStreamHandler(
        {[sink](const vexo::Value&, vexo::EventSink s) {
             *sink = s;
             return std::optional<vexo::PlatformError>();
         },
         [](const vexo::Value&) { return std::optional<vexo::PlatformError>(); }});
    // The channel object is a temporary; the handler it registers goes on serving after this
    // statement.
    vexo::MethodChannel(messengers.host(), QStringLiteral("test/sound"))
        .setMethodCallHandler([sink](const vexo::MethodCall&, vexo::MethodResult result) {
            result.success();
            for (char level : {'\x01', '\x02', '\x03'}) {
                sink->success(vexo::ValueMap{{"type", "frame"}, {"pcm", QByteArray(640, level)}});
            }
            sink->success(vexo::ValueMap{{"type", "state"}, {"state", "running"}});
        });

    QTemporaryDir dir;
    Options options{"test/sound", "start", vexo::ValueMap{}};
    options.listenChannel = QStringLiteral("test/sound/events");
    // The plug-in never ends its stream, so this time is what ends the run.
    options.listenFor = 300ms;
    options.pcmFile = dir.filePath("take.wav");
    Printed printed;
    EXPECT_EQ(call(messengers.app(), options, printed), kAnswered);

    // Frames go into the WAV and are not printed, which leaves the reply and the one state event.
    EXPECT_EQ(printed.out,
              (QStringList{"null", R"({"event":{"type":"state","state":"running"}})"}));
    QFile wav(options.pcmFile);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    ASSERT_EQ(bytes.size(), 44 + 3 * 640);
    // The first and last blocks carry different levels, so frames written out of order would show.
    EXPECT_EQ(bytes.mid(44, 640), QByteArray(640, '\x01'));
    EXPECT_EQ(bytes.right(640), QByteArray(640, '\x03'));
    EXPECT_EQ(printed.err.size(), 1);
    // 1920 bytes at 32000 bytes per second last 0.06 s. Only the end of the line is compared.
    EXPECT_TRUE(printed.err.value(0).endsWith("3 frame(s), 1920 bytes of PCM, 0.06 s"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace channelcall
