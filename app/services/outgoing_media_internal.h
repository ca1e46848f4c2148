#pragma once

#include "vexo/src/async/promise.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>

class QImageReader;

namespace tovik {

// What the outgoing media's own files share; nothing outside them includes this.

inline constexpr int kInlinePreviewSide = 100;
inline constexpr int kThumbnailSide = 1280;

// A reader that only accepts the formats we decode, recognised by content, within the caps.
bool openOutgoingReader(QImageReader& reader);

// Serialises heavy work: tasks handed to one instance run one after another in call order, and a
// failing one does not stop the next.
class OutgoingOneAtATime {
public:
    template <typename T, typename Make> QCoro::Task<T> run(Make make) {
        const vexo::Promise<void> previous = _tail;
        vexo::Promise<void> mine;
        _tail = mine;
        try {
            co_await previous.result();
        } catch (...) {
        }
        try {
            auto task = make();
            T result = co_await std::move(task);
            mine.complete();
            co_return result;
        } catch (...) {
            mine.complete();
            throw;
        }
    }

private:
    vexo::Promise<void> _tail = [] {
        vexo::Promise<void> settled;
        settled.complete();
        return settled;
    }();
};

// Full-size encodes of outgoing photos, one at a time for the whole process.
OutgoingOneAtATime& outgoingEncodes();

std::int64_t outgoingNowMicros();

// The PNG a thumbnail's pixels travel in to the WebP encode that follows.
QByteArray outgoingPngOf(const QImage& image);

// Files the program made itself (drops, pastes, composes): the only sources it may delete.
bool isProgramTemporaryFile(const QString& path);

QString outgoingLastSegment(const QString& path);

// Writes `bytes` into `directory` under a fresh name ending in `name`: the staged file's path.
QString stageOutgoingBytes(const QString& directory, const QString& name, const QByteArray& bytes);

} // namespace tovik
