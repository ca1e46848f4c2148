/*
 * Calls one method on a plug-in channel from the command line and prints the answer as JSON,
 * optionally printing or recording the events of another channel meanwhile. parseCommandLine turns
 * the arguments into Options, with the call's arguments already converted from JSON to a channel
 * value. run subscribes first, then makes the call, then waits out the listening time and writes
 * any collected audio. Answers and events go back through toJson, which hands byte data to a
 * BytesOutput; that object remembers failed writes, so run can report them in its exit code.
 */
#include "tools/channel-call/channel_call.h"

#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace channelcall {

// The list of exit statuses has to stay in step with the codes that run returns.
const char* const kUsage =
    "usage: channel-call CHANNEL METHOD [JSON | @FILE] [--save-bytes DIR]\n"
    "                    [--listen EVENT_CHANNEL --for DURATION] [--pcm FILE.wav]\n"
    "\n"
    "Hosts Orvane's plug-in hub, calls METHOD on CHANNEL and prints the answer as JSON.\n"
    "  JSON            the call's arguments (none when left out)\n"
    "  @FILE           the arguments read from FILE: its JSON, or, when it is not JSON, its\n"
    "                  bytes as typed byte data\n"
    "  --save-bytes    typed bytes of the answer and events are written to files in DIR\n"
    "  --listen, --for the events of EVENT_CHANNEL, one JSON line each, from before the call\n"
    "                  until DURATION (3s, 500ms, 1m) after it\n"
    "  --pcm           the events' \"pcm\" bytes go into FILE.wav (16 kHz mono 16-bit) rather\n"
    "                  than being printed\n"
    "Exit status: 0 answered, 1 error reply, 2 bad command line, 3 not implemented,\n"
    "4 output not written.\n";

namespace {

using Json = nlohmann::ordered_json;

// Converts recursively and keeps the order of object keys. Only the kinds that JSON text cannot
// yield, binary and discarded, give no value. valueFromJson sorts out discarded input first, which
// is why nested elements are dereferenced without a check.
std::optional<vexo::Value> fromJson(const Json& json) {
    switch (json.type()) {
    case Json::value_t::null:
        return vexo::Value();
    case Json::value_t::boolean:
        return vexo::Value(json.get<bool>());
    case Json::value_t::number_integer:
        return vexo::Value(json.get<std::int64_t>());
    // The parser stores integers without a minus sign as unsigned, so a plain 5 comes through here
    // and leaves as a signed 64-bit value. Above INT64_MAX, from 9223372036854775808 on, the value
    // becomes a double, which keeps the magnitude but may lose low digits.
    case Json::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) {
            return vexo::Value(static_cast<double>(value));
        }
        return vexo::Value(static_cast<std::int64_t>(value));
    }
    case Json::value_t::number_float:
        return vexo::Value(json.get<double>());
    case Json::value_t::string:
        return vexo::Value(QString::fromStdString(json.get<std::string>()));
    case Json::value_t::array: {
        vexo::ValueList list;
        for (const auto& element : json) {
            list.push_back(*fromJson(element));
        }
        return vexo::Value(std::move(list));
    }
    case Json::value_t::object: {
        vexo::ValueMap map;
        for (const auto& [key, element] : json.items()) {
            map.append(vexo::Value(QString::fromStdString(key)), *fromJson(element));
        }
        return vexo::Value(std::move(map));
    }
    default:
        return std::nullopt;
    }
}

// Goes by the leading bytes. RIFF alone is not enough for wav, since WebP files start with it too,
// so the format name at offset 8 is checked; a WebP picture ends up as bin.
QString extensionFor(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return QStringLiteral("png");
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return QStringLiteral("jpg");
    }
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE") {
        return QStringLiteral("wav");
    }
    return QStringLiteral("bin");
}

// Extends the path of a value inside an answer, which later becomes its file name. Characters
// other than ASCII letters, digits, underscore and dot turn into underscores, so a slash in a key
// cannot start a new folder: answer and a/b give answer-a_b.
QString joined(const QString& where, const QString& step) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.]"));
    QString cleaned = step;
    cleaned.replace(unsafe, QStringLiteral("_"));
    return where + QLatin1Char('-') + cleaned;
}

QString errorJson(const vexo::PlatformError& error) {
    // With an empty folder no file is written, so bytes in the error details appear only as their
    // size, even when --save-bytes is given.
    BytesOutput noFiles{QString()};
    Json json = Json::object();
    json["code"] = error.code.toStdString();
    json["message"] = error.message ? Json(error.message->toStdString()) : Json(nullptr);
    json["details"] = toJson(error.details, noFiles, QStringLiteral("details"));
    return QString::fromStdString(Json{{"error", json}}.dump(2));
}

} // namespace

// Takes a whole or decimal number with ms, s or m directly after it; without a unit it means
// seconds. The result is rounded to the nearest millisecond: 1.5 gives 1500 and 1.5ms gives 2. A
// sign, a space before the unit or other text gives no value.
std::optional<std::chrono::milliseconds> parseDuration(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)(ms|s|m)?$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const double amount = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    const double perUnit = unit == QLatin1String("ms")  ? 1.0
                           : unit == QLatin1String("m") ? 60000.0
                                                        : 1000.0;
    return std::chrono::milliseconds(static_cast<std::int64_t>(amount * perUnit + 0.5));
}

std::optional<vexo::Value> valueFromJson(const QByteArray& json, QString* error) {
    // The last argument turns exceptions off, so bad input comes back as a discarded value that
    // can be tested. The error text is written only in that case, and callers that don't need it
    // pass null.
    Json parsed = Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (parsed.is_discarded()) {
        if (error) {
            *error = QStringLiteral("the arguments are not JSON");
        }
        return std::nullopt;
    }
    return fromJson(parsed);
}

// Reads files only through readFile, so parsing can run without a disk. Options and positional
// arguments may be mixed in any order; positional ones are collected first and given their meaning
// by position after the loop, once their number is known.
ParsedCommandLine
parseCommandLine(const QStringList& arguments,
                 const std::function<std::optional<QByteArray>(const QString&)>& readFile) {
    auto refuse = [](QString why) { return ParsedCommandLine{std::nullopt, std::move(why)}; };
    Options options;
    QStringList positional;
    bool sawFor = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool takesValue =
            argument == QLatin1String("--save-bytes") || argument == QLatin1String("--listen") ||
            argument == QLatin1String("--for") || argument == QLatin1String("--pcm");
        if (takesValue) {
            if (i + 1 >= arguments.size()) {
                return refuse(argument + QStringLiteral(" needs a value"));
            }
            // Takes the next argument as the value whatever it looks like, even if it begins with
            // two dashes, and moves the loop past it.
            const QString value = arguments[++i];
            if (argument == QLatin1String("--save-bytes")) {
                options.saveBytesDir = value;
            } else if (argument == QLatin1String("--listen")) {
                options.listenChannel = value;
            } else if (argument == QLatin1String("--pcm")) {
                options.pcmFile = value;
            } else {
                const auto duration = parseDuration(value);
                if (!duration) {
                    return refuse(QStringLiteral("--for: not a duration: ") + value);
                }
                options.listenFor = *duration;
                sawFor = true;
            }
        } else if (argument.startsWith(QLatin1String("--"))) {
            return refuse(QStringLiteral("unknown option ") + argument);
        } else {
            positional << argument;
        }
    }
    if (positional.size() < 2) {
        return refuse(QStringLiteral("CHANNEL and METHOD are required"));
    }
    if (positional.size() > 3) {
        return refuse(QStringLiteral("unexpected argument ") + positional[3]);
    }
    // True when just one of the two was given. With --listen alone the sides are false and true,
    // which refuses; with both they are false and false, and with neither true and true, which
    // pass. An empty channel name counts as not given.
    if (options.listenChannel.isEmpty() != !sawFor) {
        return refuse(QStringLiteral("--listen and --for go together"));
    }
    if (!options.pcmFile.isEmpty() && options.listenChannel.isEmpty()) {
        return refuse(QStringLiteral("--pcm needs --listen"));
    }
    options.channel = positional[0];
    options.method = positional[1];
    if (positional.size() == 3) {
        const QString& text = positional[2];
        if (text.startsWith(QLatin1Char('@'))) {
            const auto bytes = readFile(text.mid(1));
            if (!bytes) {
                return refuse(QStringLiteral("cannot read ") + text.mid(1));
            }
            // A file that isn't JSON is sent as its raw bytes, so no error text is asked for here.
            // A file that happens to parse, such as one holding just 42, is sent as the parsed
            // value.
            auto value = valueFromJson(*bytes, nullptr);
            options.arguments = value ? std::move(*value) : vexo::Value(*bytes);
        } else {
            // Text on the command line has no such fallback: it must be JSON, so a string argument
            // needs its own quotation marks.
            QString error;
            auto value = valueFromJson(text.toUtf8(), &error);
            if (!value) {
                return refuse(error);
            }
            options.arguments = std::move(*value);
        }
    }
    return {std::move(options), QString()};
}

// Returns the text that stands for the bytes in the printed JSON: the size alone without a folder,
// otherwise the size and the path. The folder is created on demand and an existing file of the
// same name is overwritten. A failed write sets a flag and is mentioned in the text instead of
// stopping, so the rest of the answer still gets printed.
std::string BytesOutput::place(const QByteArray& bytes, const QString& where) {
    const QString count = QString::number(bytes.size()) + QStringLiteral(" bytes");
    if (_folder.isEmpty()) {
        return QStringLiteral("<%1>").arg(count).toStdString();
    }
    const QString path = QDir(_folder).filePath(where + QLatin1Char('.') + extensionFor(bytes));
    QFile file(path);
    if (!QDir().mkpath(_folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        _failed = true;
        return QStringLiteral("<%1, not written to %2>").arg(count, path).toStdString();
    }
    return QStringLiteral("<%1: %2>").arg(count, path).toStdString();
}

// The where argument grows with each level and names the files for byte data: a PNG under the key
// image in the first element of an answer list is saved as answer-0-image.png.
Json toJson(const vexo::Value& value, BytesOutput& bytes, const QString& where) {
    return std::visit(
        [&](const auto& held) -> Json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                                 std::is_same_v<T, double>) {
                return held;
            } else if constexpr (std::is_same_v<T, QString>) {
                return held.toStdString();
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return bytes.place(held, where);
            } else if constexpr (std::is_same_v<T, vexo::ValueList>) {
                Json list = Json::array();
                for (std::size_t i = 0; i < held.size(); ++i) {
                    list.push_back(toJson(held[i], bytes, joined(where, QString::number(i))));
                }
                return list;
            } else if constexpr (std::is_same_v<T, vexo::ValueMap>) {
                Json map = Json::object();
                for (const auto& [key, element] : held) {
                    // JSON keys must be strings while channel maps may have other keys, so a key
                    // that isn't a string is shown by its description.
                    const auto name = vexo::toString(key);
                    const QString text = name ? *name : vexo::describe(key);
                    map[text.toStdString()] = toJson(element, bytes, joined(where, text));
                }
                return map;
            } else {
                // The other typed lists read well as plain arrays.
                return Json(held);
            }
        },
        value.storage());
}

// Puts a 44-byte header before samples that must already be 16-bit little-endian, with channels
// interleaved. The number fields are converted to little-endian explicitly, so the result doesn't
// depend on the machine's byte order.
QByteArray wavFile(const QByteArray& pcm, int sampleRate, int channels) {
    QByteArray out;
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    // Bytes for one sample of every channel, at two bytes each. For 16000 Hz mono this is 2, which
    // makes the byte rate below 32000.
    const int blockAlign = channels * 2;
    out.append("RIFF");
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the samples. With 3200 bytes of samples it is 3236.
    u32(static_cast<quint32>(36 + pcm.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // integer PCM
    u16(static_cast<quint16>(channels));
    u32(static_cast<quint32>(sampleRate));
    u32(static_cast<quint32>(sampleRate * blockAlign));
    u16(static_cast<quint16>(blockAlign));
    u16(16);
    out.append("data");
    u32(static_cast<quint32>(pcm.size()));
    out.append(pcm);
    return out;
}

// The options and callbacks are taken by value because the coroutine goes on using them after it
// suspends. The messenger is only referenced, so it must live until the task has finished.
QCoro::Task<int> run(Options options, vexo::BinaryMessenger& appSide,
                     std::function<void(const QString&)> out,
                     std::function<void(const QString&)> err) {
    BytesOutput bytes(options.saveBytesDir);
    struct Listening {
        QByteArray pcm;
        int frames = 0;
        int events = 0;
    };
    // The event handlers hold this state together with the coroutine, so it lives as long as
    // either needs it. The BytesOutput is captured by reference instead, and being declared before
    // the subscription, it is destroyed after it.
    auto listening = std::make_shared<Listening>();
    vexo::EventSubscription subscription;
    // The listening time is measured from here, before the call. With --for 3s and an answer that
    // takes one second, two seconds of listening remain.
    const auto started = std::chrono::steady_clock::now();
    // Subscribing comes before the call so that events the call itself sets off are not missed.
    if (!options.listenChannel.isEmpty()) {
        vexo::EventChannel events(appSide, options.listenChannel);
        const bool collectPcm = !options.pcmFile.isEmpty();
        subscription = events.listen(
            vexo::Value(),
            {[listening, collectPcm, &bytes, out](const vexo::Value& event) {
                 // Every event takes a number, including those whose audio is collected, so the
                 // numbers in saved file names follow the order of arrival and may have gaps.
                 const int index = listening->events++;
                 if (collectPcm) {
                     // An event without pcm bytes falls through and is printed like the others,
                     // even while audio is being collected.
                     if (const auto pcm = vexo::bytesArg(event, QStringLiteral("pcm"))) {
                         listening->pcm += *pcm;
                         ++listening->frames;
                         return;
                     }
                 }
                 const Json line{
                     {"event", toJson(event, bytes, QStringLiteral("event-%1").arg(index))}};
                 // Dumped without indentation to keep each event on one line, unlike the answer,
                 // which is indented by two.
                 out(QString::fromStdString(line.dump()));
             },
             [out](const vexo::PlatformError& error) {
                 out(QString::fromStdString(
                     Json{{"eventError",
                           {{"code", error.code.toStdString()},
                            {"message",
                             error.message ? Json(error.message->toStdString()) : Json(nullptr)}}}}
                         .dump()));
             },
             [out] { out(QStringLiteral("{\"endOfStream\":true}")); }});
    }

    // The outcome is kept here rather than returned at once, so that listening runs its full time
    // even after a call that failed.
    int code = kAnswered;
    vexo::MethodChannel channel(appSide, options.channel);
    try {
        const vexo::Value answer = co_await channel.invoke(options.method, options.arguments);
        out(QString::fromStdString(toJson(answer, bytes, QStringLiteral("answer")).dump(2)));
    } catch (const vexo::PlatformException& error) {
        out(errorJson(error.error()));
        code = kErrorReply;
    } catch (const vexo::MissingPluginException&) {
        err(QStringLiteral("not implemented: %1 on %2").arg(options.method, options.channel));
        code = kNotImplemented;
    } catch (const std::exception& error) {
        // Handlers are tried in order, so this one sees only what the two above did not match. It
        // goes to err as plain text, because out carries nothing but JSON.
        err(QString::fromUtf8(error.what()));
        code = kErrorReply;
    }

    if (subscription.isActive()) {
        const auto until = started + options.listenFor;
        const auto left = until - std::chrono::steady_clock::now();
        // A call that took longer than the listening time leaves nothing to wait for.
        if (left > std::chrono::steady_clock::duration::zero()) {
            co_await QCoro::sleepFor(left);
        }
        subscription.cancel();
        if (!options.pcmFile.isEmpty()) {
            QFile file(options.pcmFile);
            // The samples are labelled as 16000 Hz mono without being resampled or checked, so the
            // channel has to deliver that format.
            const QByteArray wav = wavFile(listening->pcm, 16000, 1);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(wav) != wav.size()) {
                err(QStringLiteral("cannot write ") + options.pcmFile);
                co_return kOutputFailed;
            }
            // The summary goes to err to keep out purely JSON. One second is 16000 samples of two
            // bytes, so 48000 bytes are shown as 1.50 s.
            err(QStringLiteral("%1: %2 frame(s), %3 bytes of PCM, %4 s")
                    .arg(options.pcmFile)
                    .arg(listening->frames)
                    .arg(listening->pcm.size())
                    .arg(listening->pcm.size() / 32000.0, 0, 'f', 2));
        }
    }
    if (bytes.failed()) {
        err(QStringLiteral("some bytes could not be written to ") + options.saveBytesDir);
        // A failed write changes the status only if the call was answered; an error reply or a
        // missing method keeps its own code.
        co_return code == kAnswered ? kOutputFailed : code;
    }
    co_return code;
}

} // namespace channelcall
