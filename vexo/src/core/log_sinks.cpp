// Where log records go: the console's text form of a record, and the composite that hands a
// record to several sinks.
#include "vexo/src/core/log_sinks.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace vexo {

namespace {

constexpr QChar kEscape(0x1b);
constexpr int kDim = 2;
constexpr int kBold = 1;

// For "E" and 31 this gives ESC[31m, the letter, then ESC[0m. The closing code resets every style,
// so wrapped texts must not be nested: the outer style would end at the inner reset.
QString wrap(const QString& text, int code) {
    return kEscape + QLatin1Char('[') + QString::number(code) + QLatin1Char('m') + text + kEscape +
           QStringLiteral("[0m");
}

} // namespace

QString logLevelLabel(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return QStringLiteral("T");
    case LogLevel::debug:
        return QStringLiteral("D");
    case LogLevel::info:
        return QStringLiteral("I");
    case LogLevel::warn:
        return QStringLiteral("W");
    case LogLevel::error:
        return QStringLiteral("E");
    case LogLevel::fatal:
        return QStringLiteral("F");
    }
    // Reached only for a number that names no level, which a cast from int can produce.
    return QStringLiteral("?");
}

int logLevelColour(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return 90;
    case LogLevel::debug:
        return 36;
    case LogLevel::info:
        return 32;
    case LogLevel::warn:
        return 33;
    case LogLevel::error:
        return 31;
    case LogLevel::fatal:
        return 35;
    }
    // Zero is the ANSI reset code, so an unknown level appears without colour.
    return 0;
}

ConsoleSink::ConsoleSink(LogLevel minLevel, bool ansi, int stackLines, Print print)
    : _minLevel(minLevel), _ansi(ansi), _stackLines(stackLines), _print(std::move(print)) {}

// Does not test the minimum level itself; `CompositeSink` does that for its members before
// calling.
void ConsoleSink::emit(const LogRecord& record) {
    _print(format(record));
}

QString ConsoleSink::format(const LogRecord& record) const {
    const int colour = logLevelColour(record.level);
    auto styled = [this](const QString& text, int code) { return _ansi ? wrap(text, code) : text; };

    QString line = styled(record.time.toString(QStringLiteral("HH:mm:ss.zzz")), kDim);
    line += QLatin1Char(' ') + styled(logLevelLabel(record.level), colour) + QLatin1Char(' ');
    if (!record.tag.isEmpty()) {
        line += styled(record.tag, kBold) + QLatin1Char(' ');
    }
    line += record.message;
    if (!record.fields.empty()) {
        QStringList entries;
        entries.reserve(static_cast<qsizetype>(record.fields.size()));
        for (const auto& field : record.fields) {
            entries.append(field.key + QStringLiteral(": ") + field.value);
        }
        line +=
            QStringLiteral("  ") +
            styled(QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}'), kDim);
    }
    if (record.error) {
        line += QStringLiteral("\n   └─ ") + styled(errorText(record.error), colour);
    }
    if (!record.stackTrace.text.isEmpty()) {
        int kept = 0;
        for (const auto& frame : record.stackTrace.text.split(QLatin1Char('\n'))) {
            if (frame.isEmpty()) {
                continue;
            }
            // Compares before counting, and empty lines were skipped above. With a limit of 8 the
            // ninth non-empty frame ends the loop, and 0 shows no frames. A negative limit is
            // never met, so the whole stack is kept.
            if (kept++ == _stackLines) {
                break;
            }
            line += QStringLiteral("\n      ") + styled(frame, kDim);
        }
    }
    return line;
}

void ConsoleSink::printToStdout(const QString& text) {
    // Text and line break go out in a single write, so that output from another thread does not
    // land between them.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Without the flush, the last lines before a crash could be lost in the buffer when output
    // goes to a pipe or file.
    std::fflush(stdout);
}

CompositeSink::CompositeSink(std::vector<LogSinkPtr> members) : _members(std::move(members)) {}

// Reports the least strict member, so that a caller filtering by it drops nothing a member wants:
// trace (500) beside warn (900) gives trace. With no members the result stays fatal.
LogLevel CompositeSink::minLevel() const {
    auto lowest = LogLevel::fatal;
    for (const auto& member : _members) {
        lowest = std::min(lowest, member->minLevel());
    }
    return lowest;
}

void CompositeSink::emit(const LogRecord& record) {
    for (const auto& member : _members) {
        if (record.level < member->minLevel()) {
            continue;
        }
        try {
            member->emit(record);
        } catch (...) {
            // A broken sink must not silence the others nor reach the code that logs.
        }
    }
}

// Only the left side is flattened: (a + b) + c has three members, while a + (b + c) has two, the
// second a composite that filters for its own members. The member list is copied, so the left
// composite itself stays unchanged.
LogSinkPtr operator+(const LogSinkPtr& left, const LogSinkPtr& right) {
    if (auto composite = std::dynamic_pointer_cast<CompositeSink>(left)) {
        auto members = composite->members();
        members.push_back(right);
        return std::make_shared<CompositeSink>(std::move(members));
    }
    return std::make_shared<CompositeSink>(std::vector<LogSinkPtr>{left, right});
}

} // namespace vexo
