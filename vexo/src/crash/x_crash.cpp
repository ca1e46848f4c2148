/*
 * Fetches the crash reports the host has kept and turns them into log records, strictly in
 * sequence. startDrainAndReport asks for the pending list, and a Draining object walks through it:
 * logReport writes a record, the report's id is acknowledged, and the answer to that call starts
 * the next step. Failures on the channel end or skip a step but still lead to the final callback.
 * drainAndReport wraps the same callback path in a promise for callers that want to await it.
 */
#include "vexo/src/crash/x_crash.h"

#include "vexo/src/async/promise.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/log.h"

#include <QStringList>

#include <optional>

namespace vexo {
namespace {

const QString kCrashChannel = QStringLiteral("vexo/crash");
const QString kDrainPending = QStringLiteral("drainPending");
const QString kAckCrash = QStringLiteral("ackCrash");
const QString kId = QStringLiteral("id");

const Logger& crashLog() {
    static const Logger logger = Log::tag(QStringLiteral("vexo.crash"));
    return logger;
}

// The keys of a report that are copied into the record's fields.
bool isFieldKey(const QString& key) {
    static const QStringList keys{"id",       "platform",    "time",
                                  "bundleId", "packageName", "systemVersion",
                                  "sdkInt",   "thread",      "cause"};
    return keys.contains(key);
}

// A value as text: texts as they are, numbers and booleans written out, anything else in its
// readable form; nothing for null.
std::optional<QString> textForm(const Value* value) {
    // An absent key and a null value give the same result here, so callers need a single check for
    // both.
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    if (const auto* text = value->get<QString>()) {
        return *text;
    }
    if (const auto* number = value->get<std::int64_t>()) {
        return QString::number(*number);
    }
    if (const auto* number = value->get<double>()) {
        return QString::number(*number);
    }
    if (const auto* flag = value->get<bool>()) {
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    }
    return describe(*value);
}

// The value of `key`, or of `fallback` when `key` is absent.
std::optional<QString> eitherText(const ValueMap& report, const QString& key,
                                  const QString& fallback) {
    // Presence decides, not content: a report with a null "name" and a "type" of "SIGABRT" gives
    // nothing, because the fallback is read just when the key itself is missing.
    const Value* value = report.find(key);
    return textForm(value ? value : report.find(fallback));
}

// Prefers the ready-made "stack" text; when that is absent, null or empty, the entries of
// "callStackSymbols" are joined with newlines. With neither, the trace is empty text.
StackTrace stackOf(const ValueMap& report) {
    const auto stack = textForm(report.find(QStringLiteral("stack")));
    if (stack && !stack->isEmpty()) {
        return {*stack};
    }
    QStringList lines;
    if (const Value* symbols = report.find(QStringLiteral("callStackSymbols"))) {
        if (const ValueList* list = toList(*symbols)) {
            for (const Value& line : *list) {
                // A null entry becomes an empty line instead of being dropped, so the later frames
                // keep their positions.
                lines << textForm(&line).value_or(QString());
            }
        }
    }
    return {lines.join(QLatin1Char('\n'))};
}

} // namespace

void XCrash::logReport(const ValueMap& report, const Logger& log) {
    const QString platform =
        textForm(report.find(QStringLiteral("platform"))).value_or(QStringLiteral("native"));
    const auto name = eitherText(report, QStringLiteral("name"), QStringLiteral("type"));
    const auto reason = eitherText(report, QStringLiteral("reason"), QStringLiteral("message"));

    // The platform is filled in before the name and reason are appended, so a "%1" inside those
    // texts stays as it is. A report with just a "type" of "SIGABRT" reads "native crash (native):
    // SIGABRT".
    QString message = QStringLiteral("native crash (%1)").arg(platform);
    if (name && !name->isEmpty()) {
        message += QStringLiteral(": ") + *name;
    }
    if (reason && !reason->isEmpty()) {
        message += QStringLiteral(" \u2014 ") + *reason;
    }
    std::exception_ptr error;
    if (reason || name) {
        error = std::make_exception_ptr(NativeCrash(reason.value_or(*name).toStdString()));
    }
    LogFields fields;
    for (const auto& [key, value] : report) {
        // Keys that are not text are passed over; a known key with a null value is still recorded,
        // as the text "null".
        const auto* text = key.get<QString>();
        if (text && isFieldKey(*text)) {
            fields.emplace_back(*text, textForm(&value).value_or(QStringLiteral("null")));
        }
    }
    log.f(message, error, stackOf(report), std::move(fields));
}

namespace {

// Logs the reports from `next` on, each acknowledged before the next is logged, then runs `done`.
// Only callbacks wait for the host: when its side of the channels goes away first, they go with
// it and nothing is left behind.
struct Draining : std::enable_shared_from_this<Draining> {
    Draining(BinaryMessenger& messenger, ValueList reports, std::function<void()> done)
        : channel(messenger, kCrashChannel), reports(std::move(reports)), done(std::move(done)) {}

    void reportFrom(std::size_t next) {
        // The loop runs on without waiting for entries that are not maps and for reports without
        // an id, which are logged but cannot be acknowledged. At a report with an id it returns,
        // and the answer re-enters with the following index. With an id on entry 1 of three,
        // entries 0 and 1 are handled now and entry 2 after the answer.
        for (; next < reports.size(); ++next) {
            const ValueMap* report = toMap(reports[next]);
            if (!report) {
                continue;
            }
            XCrash::logReport(*report, crashLog());
            if (const auto id = textForm(report->find(kId))) {
                // The callbacks hold the only lasting reference to this object once the method
                // returns, so it has to be owned by a shared_ptr before the first call.
                const auto self = shared_from_this();
                // The id goes back as text even if it came as a number: 7 is sent as "7".
                channel.invokeMethod(
                    kAckCrash, Value(*id),
                    [self, next](const Value&) { self->reportFrom(next + 1); },
                    [self, next](std::exception_ptr failure) {
                        // A failed acknowledgement costs a warning, not the remaining reports.
                        crashLog().w("ackCrash failed", failure);
                        self->reportFrom(next + 1);
                    });
                return;
            }
        }
        if (done) {
            done();
        }
    }

    MethodChannel channel;
    ValueList reports;
    std::function<void()> done;
};

} // namespace

void XCrash::startDrainAndReport(BinaryMessenger* messenger, std::function<void()> done) {
    // Copied into both the success and the failure callback, of which the one that runs ends the
    // drain; the check lets callers pass an empty function.
    auto finish = [done = std::move(done)] {
        if (done) {
            done();
        }
    };
    if (!messenger) {
        finish();
        return;
    }
    MethodChannel(*messenger, kCrashChannel)
        .invokeMethod(
            kDrainPending, Value(),
            [messenger, finish](const Value& pending) {
                // An answer that is not a list counts as no reports, and reportFrom then goes
                // straight to the final callback. The messenger is held as a bare pointer, so it
                // must still exist when the answer arrives.
                const ValueList* reports = toList(pending);
                std::make_shared<Draining>(*messenger, reports ? *reports : ValueList(), finish)
                    ->reportFrom(0);
            },
            [finish](std::exception_ptr failure) {
                // Rethrowing is the way to learn the type: a missing plugin means the host has no
                // such channel and is passed over silently, while other failures are logged.
                try {
                    std::rethrow_exception(failure);
                } catch (const MissingPluginException&) {
                } catch (...) {
                    crashLog().w("drainPending failed", failure);
                }
                finish();
            });
}

QCoro::Task<void> XCrash::drainAndReport(BinaryMessenger* messenger) {
    Promise<bool> drained;
    // The lambda completes its own copy of the promise, and that must release the wait below; it
    // is mutable because captured copies are otherwise const.
    startDrainAndReport(messenger, [drained]() mutable { drained.complete(true); });
    co_await drained.result();
}

} // namespace vexo
