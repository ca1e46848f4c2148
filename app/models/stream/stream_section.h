#pragma once

#include "vexo/src/core/emitter.h"

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <optional>

class QDate;

namespace tovik {

// The address of one section in the stream: present entry i is slot i, history entry i (newest
// first) is slot -1 - i. Slot s + 1 is always the next newer section.
using StreamSlot = std::int64_t;

// Local midnight of the calendar day of `msSinceEpoch`, in milliseconds since the epoch. On a day
// whose daylight-saving gap swallows midnight this is the day's first valid instant.
std::int64_t streamDayKey(std::int64_t msSinceEpoch);
// The local calendar date of a day key.
QDate streamDayDate(std::int64_t dayKey);

// Where a section stands in the run of its sender, as its view was last built.
struct StreamRunState {
    bool continues = false; // one run with the newer section below it
    bool starts = false;    // the run's oldest section
    bool operator==(const StreamRunState&) const = default;
};

// One entry of the message stream: something the chat screen shows (a message, a system line,
// a notice). The stream only needs its day, its height estimate, its run and the layout state
// below; what it shows is up to the view that the stream's host builds for it. Compared by
// identity.
class StreamSection {
public:
    StreamSection(std::int64_t timeMs, double minHeight);
    virtual ~StreamSection();
    StreamSection(const StreamSection&) = delete;
    StreamSection& operator=(const StreamSection&) = delete;

    // The day key of the section's time, fixed at construction.
    virtual std::int64_t key() const { return _key; }
    // The height used until the section has been measured.
    virtual double minHeight() const { return _minHeight; }
    // The sender whose run this section may join; none for kinds that never join one.
    virtual std::optional<std::int64_t> run() const { return std::nullopt; }
    // Whether `other` continues this section's run: only kinds with a sender answer true.
    virtual bool sameRun(const StreamSection& other) const;

    double height() const { return measured ? measured->height() : minHeight(); }
    // 1 while present, falling to 0 along the standard ease as the removal runs.
    double presence() const;

    // Layout state, written by the stream.
    std::optional<StreamRunState> runState;
    std::optional<QSizeF> measured;
    QPointF offset;
    vexo::ValueEmitter<double> removalProgress{0.0};

private:
    std::int64_t _key;
    double _minHeight;
};

} // namespace tovik
