#pragma once

// channel-call: hosts Orvane's plug-in hub without App, calls one method on one of its channels
// and prints the answer as JSON; optionally follows an event channel for a while. A development
// tool for the channels that no code of App calls.

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace channelcall {

// What the command line asks for.
struct Options {
    QString channel;
    QString method;
    vexo::Value arguments;
    // Where typed bytes of the answer and the events go; empty: they are only counted.
    QString saveBytesDir;
    // The event channel followed from before the call until `listenFor` after it.
    QString listenChannel;
    std::chrono::milliseconds listenFor{0};
    // The "pcm" bytes of the events collected into one 16 kHz mono 16-bit WAV file.
    QString pcmFile;
};

struct ParsedCommandLine {
    std::optional<Options> options;
    QString error; // set when options is empty
};

extern const char* const kUsage;

// `arguments` without the program name. `readFile` reads the file of an "@FILE" argument.
ParsedCommandLine
parseCommandLine(const QStringList& arguments,
                 const std::function<std::optional<QByteArray>(const QString&)>& readFile);

// "3s", "500ms", "1.5s", "2m"; a bare number counts seconds.
std::optional<std::chrono::milliseconds> parseDuration(const QString& text);

// JSON as a channel value: integers stay integers, numbers with a fraction or exponent are
// doubles, objects keep their member order.
std::optional<vexo::Value> valueFromJson(const QByteArray& json, QString* error);

// Turns typed bytes into files (or into a count) while a value is printed.
class BytesOutput {
public:
    explicit BytesOutput(QString folder) : _folder(std::move(folder)) {}
    // What stands for the bytes in the printed JSON; `where` names their place in the value
    // ("answer-0-thumbnailPng"). Sets `failed` when the file could not be written.
    std::string place(const QByteArray& bytes, const QString& where);
    bool failed() const { return _failed; }

private:
    QString _folder;
    bool _failed = false;
};

nlohmann::ordered_json toJson(const vexo::Value& value, BytesOutput& bytes, const QString& where);

// A WAV file of 16-bit little-endian PCM.
QByteArray wavFile(const QByteArray& pcm, int sampleRate, int channels);

enum ExitCode : int {
    kAnswered = 0,
    kErrorReply = 1,
    kBadCommandLine = 2,
    kNotImplemented = 3,
    kOutputFailed = 4,
};

// Makes the call on the App side of `messenger` (whose host side serves the hub) and prints to
// `out` and `err`; returns the exit code.
QCoro::Task<int> run(Options options, vexo::BinaryMessenger& appSide,
                     std::function<void(const QString&)> out,
                     std::function<void(const QString&)> err);

} // namespace channelcall
